#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vexa::fuzz {

using TestOneInput = int (*)(const std::uint8_t* data, std::size_t size);

// Every fuzz target's entry point by target name (generated from fuzz/*_fuzzer.cpp).
extern const std::map<std::string, TestOneInput> kReplayTargets;

}  // namespace vexa::fuzz
