// ds-docgen: writes the shell completions and the manual pages into a directory at build time.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bash_completion.h"
#include "man_page.h"
#include "zsh_completion.h"

namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    // The text goes to a temporary file beside the target and is renamed when complete, so a
    // failed write leaves the previous output untouched.
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes the buffer, so a full disk shows up in the check below instead of being
        // lost in the destructor.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::filesystem::rename(temp, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ds-docgen OUTPUT_DIR\n";
        return 2;
    }
    try {
        std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        ds::docgen::DocGrammar grammar;
        // Each file is replaced on its own: if a later page throws, the earlier ones are already
        // new.
        write(dir / "ds.bash", ds::docgen::bash_completion(grammar));
        write(dir / "_ds", ds::docgen::zsh_completion(grammar));
        write(dir / "ds.1", ds::docgen::ds_man_page(grammar));
        write(dir / "ds-platform.1", ds::docgen::platform_man_page());
    } catch (const std::exception& e) {
        std::cerr << "ds-docgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
