#pragma once

#include <cstdint>

// The bytes of the telnet protocol that the program's server side reads and writes.

namespace terminal::telnet {

// Commands, each after IAC.
constexpr std::uint8_t SE = 240;    // end of subnegotiation
constexpr std::uint8_t NOP = 241;   // no operation
constexpr std::uint8_t DM = 242;    // data mark
constexpr std::uint8_t BRK = 243;   // break
constexpr std::uint8_t IP = 244;    // interrupt process
constexpr std::uint8_t AO = 245;    // abort output
constexpr std::uint8_t AYT = 246;   // are you there
constexpr std::uint8_t EC = 247;    // erase character
constexpr std::uint8_t EL = 248;    // erase line
constexpr std::uint8_t GA = 249;    // go ahead
constexpr std::uint8_t SB = 250;    // start of subnegotiation
constexpr std::uint8_t WILL = 251;  // the sender will (or does) use an option at its end
constexpr std::uint8_t WONT = 252;
constexpr std::uint8_t DO = 253;  // the sender asks the other end to use an option
constexpr std::uint8_t DONT = 254;
constexpr std::uint8_t IAC = 255;  // interpret as command; doubled, a data byte 255

// Options.
constexpr std::uint8_t BINARY = 0;
constexpr std::uint8_t ECHO = 1;
constexpr std::uint8_t SGA = 3;  // suppress go-ahead
constexpr std::uint8_t TTYPE = 24;
constexpr std::uint8_t NAWS = 31;  // the window's size

// TERMINAL-TYPE subnegotiation verbs.
constexpr std::uint8_t TTYPE_IS = 0;
constexpr std::uint8_t TTYPE_SEND = 1;

}  // namespace terminal::telnet
