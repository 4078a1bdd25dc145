#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "door/drop_file_record.hpp"

// The kinds of drop file the door reads, as one table: how a kind is known by its file's name,
// the names a folder is searched for, how its lines give it away under a name that says nothing,
// and its reader. Each kind's record sits beside its reader, in a file of its own; a new kind is
// such a file and a line below. What is done with the record (the search, the choice, the
// socket check) is drop_file's.

namespace door {

struct DropFileKind {
    // The kind as messages name it: "DOOR32.SYS", "DORINFOn.DEF".
    std::string_view name;
    // The kind in the refusal of a folder that holds none: "door32.sys", "dorinfoN.def".
    std::string_view searched_name;
    // Whether a file of this name (in upper case, without its folder) is of this kind, and if so
    // the node its name gives (the n of DORINFOn.DEF), 0 when it gives none.
    std::optional<int> (*named)(std::string_view upper_name);
    // Whether a file's lines look like this kind's, when its name says nothing; null for the
    // one kind taken when no other's lines match.
    bool (*looks_like)(std::string_view text);
    // The file's text as a caller; `path` names it in the messages, `node_in_name` is what
    // `named` gave.
    DropFile (*read)(std::string_view text, const std::string& path, int node_in_name);
};

// Each kind's record, defined in the kind's own file.
extern const DropFileKind kDoor32Sys;
extern const DropFileKind kDoorSys;
extern const DropFileKind kDorinfoDef;

// Every kind, in the order a folder is searched for them (each in lower case, then upper). The
// lines of a file whose name says nothing are tried in the same order.
inline constexpr std::array kDropFileKinds{&kDoor32Sys, &kDoorSys, &kDorinfoDef};

// The line of DOOR32.SYS that holds the inherited socket's descriptor.
inline constexpr int kDoor32SocketLine = 2;

}  // namespace door
