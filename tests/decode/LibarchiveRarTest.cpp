// libarchive, cross-built from Debian's source, reads RAR4 and RAR5 sets, including sets
// spread over several volumes: the ground the program's RAR extraction stands on.
#include <gtest/gtest.h>
#include <archive.h>
#include <archive_entry.h>

#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

// Reads the volumes as one archive, in the order given, and adds up the unpacked bytes of its
// entries. If opening fails, dataBytes is not written, so callers set it to 0 first.
std::vector<std::string> ListEntries(const std::vector<std::string>& volumes, int* dataBytes)
{
    std::vector<std::string> names;
    std::vector<const char*> files;
    // These pointers refer to the strings in volumes, which must stay unchanged while the archive
    // is open.
    for (auto& v : volumes) files.push_back(v.c_str());
    // libarchive finds the end of the list by this null pointer.
    files.push_back(nullptr);
    archive* a = archive_read_new();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    if (archive_read_open_filenames(a, files.data(), 10240) != ARCHIVE_OK) {
        ADD_FAILURE() << archive_error_string(a);
        archive_read_free(a);
        return names;
    }
    archive_entry* e;
    *dataBytes = 0;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        names.push_back(archive_entry_pathname(e));
        char buf[65536];
        la_ssize_t n;
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0) *dataBytes += int(n);
        // A read returns 0 at the end of an entry and a negative value on error, so this separates
        // a complete entry from a broken one.
        EXPECT_GE(n, 0) << archive_error_string(a);
    }
    archive_read_free(a);
    return names;
}

std::string RarDir() { return pwtest::BinaryDir() + "\\testdata\\rar\\"; }

} // namespace

TEST(LibarchiveRar, ReadsRar4Archive)
{
    int bytes = 0;
    auto names = ListEntries({RarDir() + "test_read_format_rar.rar"}, &bytes);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "test.txt");
}

TEST(LibarchiveRar, ReadsRar5MultiVolumeSet)
{
    std::vector<std::string> vols;
    // The volumes must be listed in sequence; %02d yields part01 to part08, matching the file
    // names on disk.
    for (int i = 1; i <= 8; ++i) {
        char n[64];
        snprintf(n, sizeof n, "test_read_format_rar5_multiarchive.part%02d.rar", i);
        vols.push_back(RarDir() + n);
    }
    int bytes = 0;
    auto names = ListEntries(vols, &bytes);
    std::set<std::string> got(names.begin(), names.end());
    EXPECT_GE(names.size(), 2u);
    EXPECT_GT(bytes, 100000);
}
