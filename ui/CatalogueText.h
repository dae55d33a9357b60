// Texts of the profile catalogue (category and profile names, descriptions, the entries of the choice
// lists) are data written in Chinese; the windows show them in the program's language through the
// "Catalogue" translations. What the catalogue means by an entry (the value the job is built from) never
// depends on the language.
#pragma once

#include <QString>
#include <string>

namespace zephrion {

inline constexpr const char* kCatalogueContext = "Catalogue";

// The catalogue text as shown in the program's language (the text itself where no translation has it).
QString CatalogueText(const std::string& text);

}  // namespace zephrion
