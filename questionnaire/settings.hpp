#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The settings of aldoran.ini: one table of sections, keys, defaults and checks, read into one
// record before the first screen, and the one-line refusal of a malformed file.

namespace questionnaire {

// The store of a door's applications when `[applications] folder` names none.
inline constexpr std::string_view kDefaultApplicationsFolder = "applications";

enum class Charset {
    automatic,  // from the terminal profile and the locale
    code_page,  // code page 437 bytes
    utf8,
};

// The closing screen's values, the display's character set, the door's and the store's, from
// aldoran.ini. A new one holds the defaults of the key table below.
struct Settings {
    Settings();

    std::string velvet_static_number;  // ten digits
    std::string copper_catacomb_number;
    std::string account;
    std::string password;
    Charset charset{};
    // A caller's socket speaks telnet; off for a board that hands over decoded bytes.
    bool telnet{};
    // How long a key may be waited for; 0 is for ever. Unset: the transport's default.
    std::optional<int> idle_seconds;
    // The folder of the application store. Unset: the default of the kind of run.
    std::optional<std::string> applications_folder;
    // A command for /bin/sh that each filed application is handed to.
    std::optional<std::string> deliver;
};

// One key of aldoran.ini: where it stands, what the file's silence means, and how its value is
// taken. The parser and its refusals read this table, and a test holds the documentation's
// tables of settings to it.
struct SettingKey {
    std::string_view section;
    std::string_view name;
    std::string_view default_value;  // taken before the file is read; empty: the key stays unset
    std::string_view unset_means;    // for a key with no default value, what a run does then
    std::string_view refusal;        // after the key's name, for a value `take` refuses
    bool (*take)(Settings& settings, std::string_view value);
};

// Every key, in the order the documentation lists them.
std::span<const SettingKey> setting_keys();

// A malformed settings file: the one line that says where and what.
class SettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The settings in the file at path; the defaults where it is silent or missing.
Settings load_settings(const std::string& path);

// The settings in text, a settings file's whole contents; name says in errors where it came
// from. A refusal names a line of the text, and shows no byte of it that is not printable ASCII.
Settings load_settings_from_text(std::string_view text, const std::string& name);

// Ten digits shown in groups of 3, 3 and 4 joined by full stops.
std::string dial_up_form(std::string_view digits);

}  // namespace questionnaire
