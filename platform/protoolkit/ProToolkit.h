#pragma once
// Our stand-in for the Pro/ENGINEER toolkit: the calls the importer and the plug-in make,
// answered from model description files (see ProModelStore.h). Declarations of our own, with
// the arguments and results the callers rely on. Status 0 is success.
#include <cstdarg>

extern "C"
{

    typedef int ProError;
    enum : int
    {
        PRO_TK_NO_ERROR = 0,
        PRO_TK_GENERAL_ERROR = -1,
        PRO_TK_BAD_INPUTS = -2,
        PRO_TK_E_NOT_FOUND = -4,
        PRO_TK_CONTINUE = -7,
    };

    // Model types.
    enum : int
    {
        PRO_MDL_UNUSED = -1,
        PRO_MDL_ASSEMBLY = 1,
        PRO_MDL_PART = 2,
        PRO_MDL_DRAWING = 3,
    };

    enum : int
    {
        PRO_FEAT_COMPONENT = 1000,
        PRO_SURFACE = 2, // model item kind of a surface
        PRO_PART = 69,   // model item kind of a whole part
        PRO_ASM_COMP_PATH_MAX = 25,
        PRO_PATH_SIZE = 260,
        PRO_NAME_SIZE = 32,
    };

    // Texture types of the surface-property query.
    enum : int
    {
        PRO_TEXTURE_COLOR = 2,
        PRO_TEXTURE_DECAL = 4,
        PRO_TEXTURE_BUMP = 6,
    };

    typedef struct ProModelStub* ProMdl;
    typedef ProMdl ProSolid;
    typedef struct ProSurfaceStub* ProSurface;
    typedef double ProMatrix[4][4];
    typedef double ProPoint3d[3];
    typedef double ProVector[3];

    struct ProModelitem
    {
        int type;
        int id;
        ProMdl owner;
    };
    typedef ProModelitem ProFeature;
    typedef ProModelitem ProAsmcomp;

    struct ProAsmcomppath
    {
        ProSolid owner;
        int comp_id_table[PRO_ASM_COMP_PATH_MAX];
        int table_num;
    };

    // A simplified representation; a null handle stands for the master representation.
    typedef struct ProSimprepStub* ProSimprep;

    struct ProMdldata
    {
        wchar_t name[PRO_PATH_SIZE];
        wchar_t type[8]; // "PRT", "ASM" or "DRW"
    };

    // One entry of a part's tessellation: the surface first.
    struct ProSurfaceTessellationData
    {
        ProSurface surface;
        int n_vertices;
        int n_facets;
    };

    // Where a texture lies on a surface.
    struct ProTexturePlacement
    {
        float offset_u, offset_v;
        float angle; // degrees
        float scale_u, scale_v;
        int flip_u, flip_v;
    };

    // A surface's appearance as the property query fills it.
    struct ProSurfaceAppearanceProps
    {
        double ambient, diffuse, specular;
        double color_rgb[3];
        char color_texture_name[PRO_PATH_SIZE];
        char decal_texture_name[PRO_PATH_SIZE];
        char bump_texture_name[PRO_PATH_SIZE];
        int texture_flag; // the asked texture exists
        ProTexturePlacement placement;
    };

    typedef ProError (*ProFeatureVisitAction)(ProFeature* feature, ProError status, void* data);
    typedef ProError (*ProFeatureFilterAction)(ProFeature* feature, void* data);

    ProError ProMdlLoad(const wchar_t* path, int type, int flag, ProMdl* model);
    ProError ProMdlTypeGet(ProMdl model, int* type);
    ProError ProMdlDataGet(ProMdl model, ProMdldata* data);
    ProError ProMdlCurrentGet(ProMdl* model);
    ProError ProSolidOutlineGet(ProSolid solid, double outline[2][3]);

    // The part's surfaces as a toolkit array of records; free it with ProArrayFree.
    ProError ProPartTessellate(ProSolid part, double chord_height, double angle_control,
                               int with_uv, ProSurfaceTessellationData** surfaces);
    ProError ProSurfaceIdGet(ProSurface surface, int* id);
    // The surface's triangles. The arrays stay valid until the next call; texture coordinates are
    // given only with a placement.
    int prodb_surface_tessellation(ProMdl model, int surface_id, double chord_height,
                                   double angle_control, const ProTexturePlacement* placement,
                                   int* n_vertices, double** points, double** normals, float** uv,
                                   int* n_triangles, int** triangles);
    // 1 when the item has an appearance.
    int prodb_get_surface_props(ProMdl model, int item_kind, int item_id, int texture_type,
                                ProSurfaceAppearanceProps* props);

    ProError ProSolidFeatVisit(ProSolid solid, ProFeatureVisitAction visit,
                               ProFeatureFilterAction filter, void* data);
    ProError ProFeatureTypeGet(ProFeature* feature, int* type);
    ProError ProFeatureVisibilityGet(ProFeature* feature, int* visible);
    ProError ProModelitemIsHidden(ProModelitem* item, int* hidden);
    ProError ProAsmcompMdlGet(ProAsmcomp* component, ProMdl* model);
    ProError ProAsmcomppathInit(ProSolid owner, const int* ids, int count, ProAsmcomppath* path);
    ProError ProAsmcomppathMdlGet(ProAsmcomppath* path, ProMdl* model);
    // The matrix from the component into the top assembly (bottom_up 1).
    ProError ProAsmcomppathTrfGet(ProAsmcomppath* path, int bottom_up, ProMatrix matrix);
    ProError ProAsmcompVisibilityGet(ProAsmcomppath* path, ProSimprep rep, int* visible);

    // Points and vectors through a matrix with the translation in its fourth row.
    ProError ProPntTrfEval(const ProPoint3d in, ProMatrix matrix, ProPoint3d out);
    ProError ProVectorTrfEval(const ProVector in, ProMatrix matrix, ProVector out);
    ProError ProTexturePathGet(const wchar_t* name, int flag, wchar_t path[PRO_PATH_SIZE]);

    // Toolkit arrays.
    ProError ProArrayAlloc(int count, int object_size, int grow, void** array);
    ProError ProArraySizeGet(void* array, int* count);
    ProError ProArrayObjectAdd(void** array, int index, int count, const void* objects);
    ProError ProArrayFree(void** array);

    // Text between the toolkit's wide form and its 8-bit form (UTF-8, lossless for any file name).
    // The output holds PRO_PATH_SIZE bytes or wide characters; longer text is cut at a character.
    char* ProWstringToString(char* out, const wchar_t* in);
    wchar_t* ProStringToWstring(wchar_t* out, const char* in);

    // Starts Pro/ENGINEER: the program with its arguments (a null-terminated list, without the
    // program itself) in the toolkit's asynchronous mode; the message program named by
    // PRO_COMM_MSG_EXE must be an executable file. 0 once Pro/ENGINEER answers; then the calls
    // above go to it until the end call. The end call stops it and waits for it; it may come
    // from another thread while a call or the start is under way, which then fails.
    ProError ProEngineerStart(const char* program, const char* const* arguments,
                              const char* text_folder);
    ProError ProEngineerEnd();

    void ProTKPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Kills a started Pro/ENGINEER, then ends the process (tests replace the ending).
    void ProEngineerAbort();

} // extern "C"
