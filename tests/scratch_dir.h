// SPDX-License-Identifier: MIT
// scratch_dir.h: a private folder for the files one test writes, made anew
// in the temporary folder ($TMPDIR, else /tmp) and removed with everything
// in it when the test is done, also when an assertion ends the test early.
#ifndef SCRATCH_DIR_H
#define SCRATCH_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class ScratchDir
{
public:
    // `prefix` names the folder, so that one left by a crash tells whose it is.
    // path() stays empty when no folder could be made.
    explicit ScratchDir(const std::string& prefix)
    {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error)
            return;
        std::string pattern = (base / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code error;
        if (!path_.empty())
            std::filesystem::remove_all(path_, error);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

#endif
