#include "program/group_view.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/shown_text.hpp"
#include "platform/file_reading.hpp"
#include "platform/locale.hpp"
#include "platform/standard_error.hpp"
#include "platform/standard_streams.hpp"
#include "program/run_environment.hpp"
#include "questionnaire/settings.hpp"
#include "review/application_mail.hpp"
#include "review/application_view.hpp"
#include "review/listing_output.hpp"
#include "review/store_listing.hpp"
#include "store/seen_mark.hpp"

namespace program {

namespace {

constexpr std::size_t kMostShown = std::size_t{1} << 20;

void tell(const std::string& line) {
    // After what standard output holds, so a file that takes both keeps them in order.
    std::fflush(stdout);
    std::fputs(("aldoran: " + line + "\n").c_str(), stderr);
}

std::string store_folder(const CommandLine& command_line) {
    if (command_line.store_folder) return *command_line.store_folder;
    return questionnaire::load_settings("aldoran.ini")
        .applications_folder.value_or(std::string(questionnaire::kDefaultApplicationsFolder));
}

int list(const CommandLine& command_line, review::ReaderGlyphs glyphs) {
    const std::string folder = review::store_of_folder(store_folder(command_line));
    const review::StoreListing listing = review::list_store(folder);
    const std::vector<review::ListedApplication> shown =
        review::chosen(listing, {command_line.unseen_only, command_line.complete_only});
    const std::string out = command_line.json ? review::listing_json_lines(shown)
                                              : review::listing_table(shown, glyphs);
    std::fwrite(out.data(), 1, out.size(), stdout);
    int status = 0;
    for (const review::PassedOver& file : listing.passed_over) {
        tell("passed over " + host::shown_text(file.path) + ": " + file.why);
        if (file.unreadable) status = kNoInputStatus;
    }
    tell(review::count_line(listing, review::store_path(folder, "tmp")));
    return status;
}

int status_of(const platform::ReadFailure& failure) {
    return failure.is_missing_or_refused() ? kNoInputStatus : kInputOutputStatus;
}

// Does `one` for each of the files in turn: a file that fails is told and the others are still
// done, and the status is the worst of them.
template <typename One>
int each_file(const CommandLine& command_line, One one) {
    int status = 0;
    for (const std::string& path : command_line.files) {
        try {
            one(path);
        } catch (const platform::ReadFailure& failure) {
            tell(host::shown_text(failure.path()) + ": " +
                 platform::system_error_text(failure.system_error()));
            status = std::max(status, status_of(failure));
        } catch (const store::MarkFailure& failure) {
            tell(host::shown_text(failure.what()));
            status = std::max(status,
                              failure.missing_or_refused() ? kNoInputStatus : kInputOutputStatus);
        }
    }
    return status;
}

void show(const std::string& path, review::ReaderGlyphs glyphs, bool first) {
    // A path may name a device that never ends; an application is a few kilobytes.
    std::string bytes = platform::read_file(path, kMostShown + 1);
    const bool cut = bytes.size() > kMostShown;
    if (cut) bytes.resize(kMostShown);
    std::string out =
        review::application_view(path.substr(path.rfind('/') + 1), bytes, glyphs,
                                 cut ? review::Extent::first_part : review::Extent::whole);
    // A blank line between two applications: each begins with its "File:" line.
    if (!first) out.insert(0, "\n");
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// One message for one file, for a pipe to sendmail; an mbox of them for several. A file that
// cannot be mailed is one line and the exit status, and the others still go out.
int mail(const CommandLine& command_line) {
    const bool several = command_line.files.size() > 1;
    int too_large = 0;
    const int status = each_file(command_line, [&](const std::string& path) {
        const platform::DatedFile file = platform::read_dated_file(path, kMostShown + 1);
        if (file.bytes.size() > kMostShown) {
            // Cut, the attachment would no longer be the file.
            tell(host::shown_text(path) + ": not mailed: larger than 1 MiB");
            too_large = kNoInputStatus;
            return;
        }
        const review::ApplicationMail message =
            review::application_mail(path.substr(path.rfind('/') + 1), file.bytes, file.modified);
        const std::string out = several ? review::mbox_entry(message) : message.message;
        std::fwrite(out.data(), 1, out.size(), stdout);
    });
    return std::max(status, too_large);
}

}  // namespace

int run_group_view(const CommandLine& command_line) {
    // So no file read takes the number of a closed standard output.
    platform::open_missing_standard_descriptors();
    const review::ReaderGlyphs glyphs =
        platform::user_locale_is_utf8(RunEnvironment::of_this_process().locale_name)
            ? review::ReaderGlyphs::utf8
            : review::ReaderGlyphs::ascii;
    int status = 0;
    try {
        switch (command_line.action) {
            case Action::show: {
                bool first = true;
                status = each_file(command_line, [&](const std::string& path) {
                    show(path, glyphs, first);
                    first = false;
                });
                break;
            }
            case Action::mail:
                status = mail(command_line);
                break;
            case Action::seen:
                status = each_file(command_line, [](const std::string& path) {
                    const std::string marked = store::mark_seen(path) + "\n";
                    std::fwrite(marked.data(), 1, marked.size(), stdout);
                });
                break;
            default:
                status = list(command_line, glyphs);
                break;
        }
    } catch (const platform::ReadFailure& failure) {
        tell(host::shown_text(failure.path()) + ": " +
             platform::system_error_text(failure.system_error()));
        return status_of(failure);
    } catch (const questionnaire::SettingsError& error) {
        tell(error.what());
        return kUnusableSetupStatus;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        tell("standard output: " + platform::system_error_text(errno));
        return kInputOutputStatus;
    }
    return status;
}

}  // namespace program
