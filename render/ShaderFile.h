#pragma once
// The shader files (Shaders/*.sdr): the one reader of their outer form, used
// by the shader system and by the world's collision and sight keywords. It
// needs no GL, so the world reads it too. A file is a list of definitions,
// each a name, an opening token taken as its "{", and a body up to its
// closing "}"; what the body holds is the caller's to read.

#include <functional>

#include "foundation/String.h"

class TextParser;

namespace ShaderFile {

// Reads one definition's body: the parser stands after the opening token,
// and the reader takes everything through the closing "}".
using DefinitionReader = std::function<void(const String& name, TextParser& parser)>;

// Each definition of one file's text, in order.
void readDefinitions(const char* text, int length, const DefinitionReader& read);

// Each definition of every shader file of the asset folder, file by file. A
// file that cannot be read is passed over, and so is a damaged one, so both
// readers see the same definitions. Only the shader system tells of a
// damaged file, so that it is said once.
enum class Damage { Told, Quiet };
void readAssetFiles(const DefinitionReader& read, Damage damage);

}  // namespace ShaderFile
