#pragma once
// Packs built Data files into web-stream files: each level of the stream is one Data file, in
// order; the unpacked data is the directory of those files followed by their bytes. "ZentoWeb"
// files hold it as one LZMA stream (liblzma's LZMA1 encoder, the real unpacked size in the 13-byte
// header, no end marker), "ZentoRaw" files as it is.

#include <string>
#include <vector>

struct WebStreamPackage
{
    std::string file;                // the web-stream file, in the Data folder
    bool compressed = true;
    std::vector<std::string> levels; // Data file names, one level each
};

// Reads the level files from dataFolder and writes the package there. Throws ContentError naming
// the file on failure.
void PackWebStream(const std::string& dataFolder, const WebStreamPackage& package, const std::string& engineVersion);
