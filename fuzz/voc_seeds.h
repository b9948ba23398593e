// The seed corpus of the .VOC targets, and the fields of a file that mutations aim at.
//
// Seeds are small files built in code: every block type with its fields whole, too short, empty
// and stepped over; loops open, closed, nested and endless; markers, the ADPCM packings and the
// multi-DAC codes; header sizes other than 26; files over 64 KiB with a field across the first
// 64 KiB boundary; and files as they are found in the wild (other versions with their check
// words, a byte before the signature, other text in it, bytes after the terminator, a block
// length shorter than its data, extended and version 1.20 blocks). The faults found so far are
// among them, the files fuzzing found as they were. Fields: the header size, every block's length,
// the counts and the pack code.
#pragma once

#include "fuzz_target.h"

#include <cstdint>
#include <vector>

namespace fuzz {

std::vector<SeedCase> vocSeeds();
std::vector<FieldHint> vocFields(const std::vector<uint8_t>& file);

// The longest .VOC file the targets take: room for the seeds over 64 KiB and more.
inline constexpr size_t kLongestVocFile = 160 * 1024;

} // namespace fuzz
