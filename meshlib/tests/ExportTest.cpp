// The shared library shows the renderer its interface and nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

TEST(Exports, OnlyTheInterfaceIsVisible)
{
    const std::string path = KYVGEOLIB_PATH;
    // With no slash in the path, rfind gives npos, and adding 1 wraps it to 0, so the whole string
    // is compared.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "kyvgeolib.so");
    // RTLD_NOW resolves undefined functions at load time, so a missing dependency fails here and
    // not at a later call. RTLD_LOCAL keeps the library's symbols out of the process-wide lookup,
    // but dlsym still finds them through this handle.
    void* library = dlopen(KYVGEOLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "shader_init"), nullptr);
    // A mangled name encodes the parameter types, so changing a signature breaks the lookup even
    // if the function's name stays the same.
    EXPECT_NE(dlsym(library, "_ZN10kyvTrimesh8load_kyvEPc"),
              nullptr);                                        // kyvTrimesh::load_kyv(char*)
    EXPECT_NE(dlsym(library, "_ZN10kyvTrimeshC1Ev"), nullptr); // constructor
    EXPECT_NE(dlsym(library, "_ZN10kyvTrimesh14release_arraysEv"), nullptr); // private members too
    // The ray-intersection tree, whole.
    for (const char* name : {
             "_ZN12triangle_bspC1Eiii",                      // constructor
             "_ZN12triangle_bspD1Ev",                        // destructor
             "_ZN12triangle_bspaSERKS_",                     // operator=
             "_ZN12triangle_bsp5buildEPK10kyvTrimesh",       // build
             "_ZNK12triangle_bsp9intersectER6kyvRay",        // intersect
             "_ZNK12triangle_bsp15intersect_floatER6kyvRay", // intersect_float
             "_ZN12triangle_bsp16set_obj_cache_idEi",        // set_obj_cache_id
             "_ZNK12triangle_bsp18get_obj_cache_sizeEv",     // get_obj_cache_size
             "_ZN12triangle_bsp12new_bsp_nodeEi",            // private members too
             "_ZNK12triangle_bsp18intersect_triangleER6kyvRayi",
             "_ZNK12triangle_bsp27intersect_triangle_v0_floatER6kyvRayi",
             "_ZNK12triangle_bsp24intersect_triangle_shortER6kyvRayi",
             "_ZNK12triangle_bsp16compute_hit_infoER6kyvRay",
             "_ZN10kyvTrimesh14build_bsp_treeEii", // kyvTrimesh::build_bsp_tree
         })
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Keep this name in step with the helper's signature, since a lookup under an outdated name
    // gives null as well.
    EXPECT_EQ(dlsym(library, "_ZN6kyvgeo17write_kyv_pointsERK9kyvPointsPKc"),
              nullptr); // internal helper
    using Init = void (*)();
    // The call has to come before dlclose, after which the function's address may no longer be
    // mapped.
    reinterpret_cast<Init>(dlsym(library, "shader_init"))();
    dlclose(library);
}
