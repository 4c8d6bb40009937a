/*
 * Checks, from a table of folder and stored name, how a name saved inside a model file becomes a
 * path with forward slashes.
 */
#include "support/StoredPath.h"

#include <gtest/gtest.h>

using namespace support;

TEST(StoredPath, RelativeNamesAreCompletedAgainstTheFolderAbsoluteOnesStay)
{
    // "/models" with "maps\\wood.png" gains the missing separator and has its backslash turned,
    // while ".." parts are kept as written. A leading slash or backslash, or a drive letter, makes
    // the folder irrelevant.
    const struct
    {
        const char* folder;
        const char* stored;
        const char* completed;
    } cases[] = {
        {"/models/", "maps/wood.png", "/models/maps/wood.png"},
        {"/models", "maps\\wood.png", "/models/maps/wood.png"},
        {"/models/", "../shared/wood.png", "/models/../shared/wood.png"},
        {"/models/", "wood.png", "/models/wood.png"},
        {"/models/", "/tex/wood.png", "/tex/wood.png"},
        {"/models/", "\\tex\\wood.png", "/tex/wood.png"},
        {"/models/", "\\\\server\\tex\\wood.png", "//server/tex/wood.png"},
        {"/models/", "C:\\tex\\wood.png", "C:/tex/wood.png"},
        {"/models/", "d:/tex/wood.png", "d:/tex/wood.png"},
        // A name whose folder is not known stays relative; an empty name names no file.
        {"", "maps\\wood.png", "maps/wood.png"},
        {"/models/", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(complete_stored_name(c.folder, c.stored), c.completed)
            << c.folder << " + " << c.stored;
}
