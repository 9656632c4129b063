#pragma once
// Making heard speech read like a typed request, and the words the recogniser is told to
// expect. Recognisers spell audio terms badly ("minus three point five decibels", "de esser",
// "lead fox"): the normaliser repairs known phrases and writes a spoken number with its unit
// as digits and the unit's symbol (-3.5 dB); a number without a unit stays as spoken. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace model {
struct Project;
}

namespace speech {

// The request text made of the heard text; empty when nothing is left.
std::string normalize_request(std::string_view heard);

// Adds the trimmed word unless it is empty, longer than 60 bytes, or already listed (ASCII
// case ignored); the list keeps the first spelling.
void add_context_word(std::vector<std::string>& words, std::string_view word);
// Track names, then each track's device names (inserts, then the instrument), the master's
// devices and the program's vocabulary; at most 400. Without a project, the vocabulary only.
std::vector<std::string> contextual_words(const model::Project* project);
// What the recorded-file check expects: the vocabulary, then six sample track names ("Drums",
// "Lead Vox", "Bass", "Keys", "Gtr L", "Gtr R") as a project's tracks would be named.
std::vector<std::string> talk_file_words();

}  // namespace speech
