// The program a demo launch rule starts: appends one line to "calls.txt" beside itself,
// the count of its arguments and each argument in angle brackets, so a check can see how
// the decoded file's path arrived.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    char self[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    std::string path = self;
    path = path.substr(0, path.find_last_of('\\') + 1) + "calls.txt";
    std::string line = std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += " <" + std::string(argv[i]) + ">";
    line += "\n";
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return 1;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return 0;
}
