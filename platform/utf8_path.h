// std::filesystem's paths made from and told as UTF-8, as every other path the
// program handles is. MinGW's std::filesystem::path reads a char string by the
// code page and writes one so: a folder named "Mes Jeux é" would be looked for
// under another name. These convert as UTF-8 on every system.
#pragma once
#include <filesystem>
#include <string>

// path (UTF-8) into out; 1 when done, else 0 (not UTF-8: errno EILSEQ, out empty).
int platform_utf8_path(const char* path, std::filesystem::path* out);
// path as UTF-8 into out; 1 when done, else 0 (a Windows name that is no text, out empty).
int platform_utf8_of_path(const std::filesystem::path& path, std::string* out);
