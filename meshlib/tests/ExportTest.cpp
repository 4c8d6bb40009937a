// The shared library shows the renderer its interface and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

TEST(Exports, OnlyTheInterfaceIsVisible)
{
    const std::string path = KYVGEOLIB_PATH;
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "kyvgeolib.so");
    void* library = dlopen(KYVGEOLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "shader_init"), nullptr);
    EXPECT_NE(dlsym(library, "_ZN10kyvTrimesh8load_kyvEPc"),
              nullptr);                                        // kyvTrimesh::load_kyv(char*)
    EXPECT_NE(dlsym(library, "_ZN10kyvTrimeshC1Ev"), nullptr); // constructor
    EXPECT_NE(dlsym(library, "_ZN10kyvTrimesh14release_arraysEv"), nullptr); // private members too
    EXPECT_EQ(dlsym(library, "_ZN6kyvgeo17write_kyv_pointsERK9kyvPointsPKc"),
              nullptr); // internal helper
    using Init = void (*)();
    reinterpret_cast<Init>(dlsym(library, "shader_init"))();
    dlclose(library);
}
