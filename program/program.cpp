#include "program/program.hpp"

#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "console/error_messages.hpp"
#include "door/caller_link.hpp"
#include "door/caller_socket_check.hpp"
#include "door/drop_file.hpp"
#include "host/error_report.hpp"
#include "host/program_end.hpp"
#include "platform/event_loop.hpp"
#include "platform/process_ids.hpp"
#include "platform/signal_events.hpp"
#include "platform/socket.hpp"
#include "platform/standard_streams.hpp"
#include "program/exit_status.hpp"
#include "program/operator_channel.hpp"
#include "program/run_environment.hpp"
#include "program/runtime.hpp"
#include "questionnaire/settings.hpp"
#include "store/application_store.hpp"

namespace program {

namespace {

struct StandardDescriptors {
    StandardDescriptors() { platform::open_missing_standard_descriptors(); }
};

// What every run sets up first, a refused one too, so that even a line at the start neither
// holds the program up nor reaches a caller past telnet.
struct Foundation {
    // First, so no file takes the number of a closed standard stream.
    StandardDescriptors descriptors;
    platform::SignalEvents signals;
    platform::EventLoop loop{signals};
    platform::StandardOutput standard_output{loop};
    OperatorChannel operator_lines{loop};
    bool standard_error_is_the_callers_terminal = false;
};

// A board that runs its door on a pseudo-terminal gives the caller that terminal as the
// standard streams, standard error among them: with a drop file, a terminal on standard input
// that standard error shares is the caller's screen, not the operator's.
bool standard_error_on_the_callers_terminal(const CommandLine& command_line) {
    return command_line.drop_file_path &&
           platform::descriptor_kind(0) == platform::DescriptorKind::terminal &&
           platform::same_open_file(0, 2);
}

// The operator is told why; a caller on the socket of standard input and output, or on the
// terminal standard error is, hears that the door cannot open, and nothing else.
int refuse_start(Foundation& run, std::string_view why, int status) {
    run.operator_lines.tell(why);
    // Only a connection has a caller to hear it: a listening socket would take nothing.
    if (door::standard_streams_are_a_socket()) {
        tell_caller_not_set_up(run.loop, 1, CallerLine::telnet);
    } else if (run.standard_error_is_the_callers_terminal) {
        tell_caller_not_set_up(run.loop, 2, CallerLine::terminal);
    }
    if (const int signal_number = run.signals.terminating(); signal_number != 0) {
        platform::SignalEvents::die_by(signal_number);
    }
    return status;
}

// A door keeps every caller's application in a store; a run at home keeps ALD.APP, unless the
// settings name a store.
std::optional<std::string> store_folder(const questionnaire::Settings& settings,
                                        const std::optional<door::DropFile>& drop) {
    if (settings.applications_folder) return settings.applications_folder;
    if (door::runs_as_door(drop)) return std::string(questionnaire::kDefaultApplicationsFolder);
    return std::nullopt;
}

std::int64_t seconds_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int refuse_command_line(std::string_view why) {
    Foundation run;
    return refuse_start(run, why, kUsageStatus);
}

int run_program(const CommandLine& command_line) {
    Foundation run;
    if (standard_error_on_the_callers_terminal(command_line)) {
        run.standard_error_is_the_callers_terminal = true;
        run.operator_lines.caller_is_on(0);
    }
    questionnaire::Settings settings;
    try {
        settings = questionnaire::load_settings("aldoran.ini");
    } catch (const questionnaire::SettingsError& error) {
        return refuse_start(run, error.what(), kUnusableSetupStatus);
    }
    // The drop file and the caller's socket too are checked before anything reaches the caller.
    std::optional<door::DropFile> drop;
    try {
        if (command_line.drop_file_path) drop = door::read_drop_file(*command_line.drop_file_path);
        if (!drop || drop->link == door::DropFile::Link::standard_streams)
            door::check_standard_streams();
    } catch (const door::DropFileError& error) {
        return refuse_start(run, error.what(), kUnusableSetupStatus);
    } catch (const door::CallerLinkError& error) {
        return refuse_start(run, error.what(), kUnusableSetupStatus);
    }
    if (drop && drop->link == door::DropFile::Link::inherited_socket) {
        run.operator_lines.caller_is_on(drop->socket);
    }

    std::optional<store::ApplicationStore> store;
    if (const std::optional<std::string> folder = store_folder(settings, drop)) {
        const store::ApplicationStore::Run writer{seconds_now(), drop ? drop->node : 0,
                                                  platform::this_process_id()};
        try {
            store.emplace(*folder, writer, settings.deliver, run.operator_lines);
        } catch (const store::StoreRefused& refused) {
            return refuse_start(run, refused.what(), kUnusableSetupStatus);
        }
    }

    const RunEnvironment environment = RunEnvironment::of_this_process();
    platform::EventLoop& loop = run.loop;
    platform::StandardOutput& standard_output = run.standard_output;
    host::ProcessExit exit;
    try {
        std::unique_ptr<Runtime> runtime;
        try {
            runtime = std::make_unique<Runtime>(settings, drop, environment, loop, standard_output,
                                                run.operator_lines, store ? &*store : nullptr);
        } catch (const std::bad_alloc&) {
            // No file is open yet and the screen was never used: the message is all there is.
            constexpr console::ErrorNumber kOutOfMemory = console::ErrorNumber::out_of_memory;
            standard_output.write(
                host::start_up_failure_report(console::error_message(kOutOfMemory)));
            return console::number_of(kOutOfMemory);
        }
        exit = runtime->run();
    } catch (...) {
        // The end sequence itself failed; the terminal's modes went back as the runtime went.
        exit = {host::ProgramEnd::failure_status, loop.ending_signal()};
        if (store) store->file({store::RunEnding::error, host::ProgramEnd::failure_status});
    }
    standard_output.flush();
    if (exit.signal_number != 0) platform::SignalEvents::die_by(exit.signal_number);
    return exit.status;
}

}  // namespace program
