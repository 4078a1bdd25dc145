#include "program/group_view.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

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

namespace program {

namespace {

constexpr std::size_t kMostShown = std::size_t{1} << 20;

void tell(const std::string& line) {
    std::fputs(("aldoran: " + line + "\n").c_str(), stderr);
}

std::string store_folder(const CommandLine& command_line) {
    if (command_line.store_folder) return *command_line.store_folder;
    return questionnaire::load_settings("aldoran.ini")
        .applications_folder.value_or(std::string(questionnaire::kDefaultApplicationsFolder));
}

int list(const CommandLine& command_line, review::ReaderGlyphs glyphs) {
    const std::string folder = store_folder(command_line);
    const review::StoreListing listing = review::list_store(folder);
    const std::string out = command_line.json ? review::listing_json_lines(listing)
                                              : review::listing_table(listing, glyphs);
    std::fwrite(out.data(), 1, out.size(), stdout);
    int status = 0;
    for (const review::PassedOver& file : listing.passed_over) {
        tell("passed over " +
             host::shown_text(review::store_path(review::store_path(folder, "new"), file.file)) +
             ": " + file.why);
        if (file.unreadable) status = kNoInputStatus;
    }
    if (listing.unfiled == 1) {
        tell("1 application in " + host::shown_text(review::store_path(folder, "tmp")) +
             " is not filed yet (a run going on, or killed)");
    } else if (listing.unfiled > 1) {
        tell(std::to_string(listing.unfiled) + " applications in " +
             host::shown_text(review::store_path(folder, "tmp")) +
             " are not filed yet (runs going on, or killed)");
    }
    return status;
}

int show(const CommandLine& command_line, review::ReaderGlyphs glyphs) {
    const std::string& path = command_line.shown_file;
    // A path may name a device that never ends; an application is a few kilobytes.
    std::string bytes = platform::read_file(path, kMostShown + 1);
    const bool cut = bytes.size() > kMostShown;
    if (cut) bytes.resize(kMostShown);
    const std::string out =
        review::application_view(path.substr(path.rfind('/') + 1), bytes, glyphs,
                                 cut ? review::Extent::first_part : review::Extent::whole);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// One message for one file, for a pipe to sendmail; an mbox of them for several. A file that
// cannot be mailed is one line and the exit status, and the others still go out.
int mail(const CommandLine& command_line) {
    const bool several = command_line.mailed_files.size() > 1;
    int status = 0;
    for (const std::string& path : command_line.mailed_files) {
        try {
            const platform::DatedFile file = platform::read_dated_file(path, kMostShown + 1);
            if (file.bytes.size() > kMostShown) {
                // Cut, the attachment would no longer be the file.
                tell(host::shown_text(path) + ": not mailed: larger than 1 MiB");
                if (status == 0) status = kNoInputStatus;
                continue;
            }
            const review::ApplicationMail message = review::application_mail(
                path.substr(path.rfind('/') + 1), file.bytes, file.modified);
            const std::string out = several ? review::mbox_entry(message) : message.message;
            std::fwrite(out.data(), 1, out.size(), stdout);
        } catch (const platform::ReadFailure& failure) {
            tell(host::shown_text(failure.path()) + ": " +
                 platform::system_error_text(failure.system_error()));
            if (status == 0)
                status = failure.is_missing_or_refused() ? kNoInputStatus : kInputOutputStatus;
        }
    }
    return status;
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
            case Action::show:
                status = show(command_line, glyphs);
                break;
            case Action::mail:
                status = mail(command_line);
                break;
            default:
                status = list(command_line, glyphs);
                break;
        }
    } catch (const platform::ReadFailure& failure) {
        tell(host::shown_text(failure.path()) + ": " +
             platform::system_error_text(failure.system_error()));
        return failure.is_missing_or_refused() ? kNoInputStatus : kInputOutputStatus;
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
