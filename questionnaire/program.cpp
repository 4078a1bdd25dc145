#include "questionnaire/program.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "console/error_messages.hpp"
#include "host/error_report.hpp"
#include "host/program_end.hpp"
#include "platform/event_loop.hpp"
#include "platform/process_ids.hpp"
#include "platform/signal_events.hpp"
#include "platform/standard_streams.hpp"
#include "questionnaire/application_store.hpp"
#include "questionnaire/caller_link.hpp"
#include "questionnaire/door32.hpp"
#include "questionnaire/run_environment.hpp"
#include "questionnaire/runtime.hpp"
#include "questionnaire/settings.hpp"

namespace questionnaire {

namespace {

// The exit status of settings or a drop file the program cannot run with, as for a
// configuration error.
constexpr int kUnusableSetupStatus = 78;

// A door keeps every caller's application in a store; a run at home keeps ALD.APP, unless the
// settings name a store.
std::optional<std::string> store_folder(const Settings& settings,
                                        const std::optional<DropFile>& drop) {
    if (settings.applications_folder) return settings.applications_folder;
    if (runs_as_door(drop)) return "applications";
    return std::nullopt;
}

std::int64_t seconds_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

int run_program(const CommandLine& command_line) {
    // Before anything is opened, so no file takes the number of a closed standard stream.
    platform::open_missing_standard_descriptors();
    Settings settings;
    try {
        settings = load_settings("aldoran.ini");
    } catch (const SettingsError& error) {
        std::fprintf(stderr, "aldoran: %s\n", error.what());
        return kUnusableSetupStatus;
    }
    // The drop file too is read before anything reaches the caller.
    std::optional<DropFile> drop;
    if (command_line.door32_path) {
        try {
            drop = read_door32(*command_line.door32_path);
        } catch (const DropFileError& error) {
            std::fprintf(stderr, "aldoran: %s\n", error.what());
            return kUnusableSetupStatus;
        }
    }

    std::optional<ApplicationStore> store;
    if (const std::optional<std::string> folder = store_folder(settings, drop)) {
        const ApplicationStore::Run run{seconds_now(), drop ? drop->node : 0,
                                        platform::this_process_id()};
        try {
            store.emplace(*folder, run, settings.deliver);
        } catch (const StoreRefused& refused) {
            std::fprintf(stderr, "aldoran: %s\n", refused.what());
            return kUnusableSetupStatus;
        }
    }

    const RunEnvironment environment = RunEnvironment::of_this_process();
    platform::SignalEvents signals;
    platform::EventLoop loop(signals);
    platform::StandardOutput standard_output(loop);
    host::ProcessExit exit;
    try {
        std::unique_ptr<Runtime> runtime;
        try {
            runtime = std::make_unique<Runtime>(settings, drop, environment, loop, standard_output,
                                                store ? &*store : nullptr);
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
        if (store) store->file({RunEnding::error, host::ProgramEnd::failure_status});
    }
    standard_output.flush();
    if (exit.signal_number != 0) platform::SignalEvents::die_by(exit.signal_number);
    return exit.status;
}

}  // namespace questionnaire
