// A program's way to Pro/ENGINEER: found through the settings, started without graphics,
// driven through the toolkit calls and ended, leaving no process behind.
#include "platform/protoolkit/ProModelStore.h"
#include "platform/protoolkit/ProToolkit.h"
#include "platform/protoolkit/RemoteSession.h"
#include "proe/common/ProeInstallation.h"
#include "proe/common/tests/StandInInstallation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Replaces an existing file. A failed write is not reported here and shows up when the file is
// used.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// What the walk gathers, together with its current position. The ids grow and shrink with the
// depth, while the counts and points only grow.
struct Totals
{
    ProMdl top = nullptr;
    // The component ids from the top assembly down to the model being visited, such as {2, 10} for
    // the bolt.
    std::vector<int> ids;
    int parts = 0, triangles = 0;
    std::vector<std::array<double, 3>> firstPoints; // each part's first vertex, placed
};

// Tessellates a part as a whole and then surface by surface, and expects both ways to agree on the
// number of triangles. The position comes from totals.ids, so the caller must have the path
// complete before the call.
void Tessellate(ProMdl part, Totals& totals)
{
    ProSurfaceTessellationData* surfaces = nullptr;
    ASSERT_EQ(ProPartTessellate(part, 1.0, 0.5, 0, &surfaces), PRO_TK_NO_ERROR);
    int count = 0;
    ProArraySizeGet(surfaces, &count);
    ++totals.parts;
    ProAsmcomppath path;
    ProMatrix m;
    ASSERT_EQ(ProAsmcomppathInit(totals.top, totals.ids.data(), static_cast<int>(totals.ids.size()),
                                 &path),
              PRO_TK_NO_ERROR);
    // The 1 asks for the matrix from the component up to the assembly, which takes the part's own
    // points to their place in the whole.
    ASSERT_EQ(ProAsmcomppathTrfGet(&path, 1, m), PRO_TK_NO_ERROR);
    for (int i = 0; i < count; ++i)
    {
        int id = 0, nv = 0, nt = 0;
        double *points, *normals;
        int* triangles;
        ASSERT_EQ(ProSurfaceIdGet(surfaces[i].surface, &id), PRO_TK_NO_ERROR);
        ASSERT_EQ(prodb_surface_tessellation(part, id, 1.0, 0.5, nullptr, &nv, &points, &normals,
                                             nullptr, &nt, &triangles),
                  PRO_TK_NO_ERROR);
        EXPECT_EQ(nt, surfaces[i].n_facets);
        totals.triangles += nt;
        // One point for each part is enough to show that its matrix was applied.
        if (i == 0)
        {
            std::array<double, 3> placed;
            ProPntTrfEval(points, m, placed.data());
            totals.firstPoints.push_back(placed);
        }
    }
    // The loop still takes the surface handles from this array, so it is freed last.
    ProArrayFree(reinterpret_cast<void**>(&surfaces));
}

// Goes down through sub-assemblies by calling itself from the visit action. A failed ASSERT leaves
// just the function it stands in, so the visit of the remaining components goes on.
void Walk(ProMdl model, Totals& totals)
{
    int type = 0;
    ASSERT_EQ(ProMdlTypeGet(model, &type), PRO_TK_NO_ERROR);
    if (type == PRO_MDL_PART)
        return Tessellate(model, totals);
    ProSolidFeatVisit(
        model,
        [](ProFeature* feature, ProError, void* data) -> ProError
        {
            auto& totals = *static_cast<Totals*>(data);
            ProMdl child;
            // A component whose model cannot be had is passed over without ending the visit.
            if (ProAsmcompMdlGet(feature, &child) != PRO_TK_NO_ERROR)
                return PRO_TK_NO_ERROR;
            // The id is on the path only while the child is walked. Without the pop, the next
            // sibling would be looked up below this component.
            totals.ids.push_back(feature->id);
            Walk(child, totals);
            totals.ids.pop_back();
            return PRO_TK_NO_ERROR;
        },
        [](ProFeature* feature, void*) -> ProError
        {
            int type = 0;
            ProFeatureTypeGet(feature, &type);
            // PRO_TK_CONTINUE from the filter skips the feature, so the action sees components
            // only.
            return type == PRO_FEAT_COMPONENT ? PRO_TK_NO_ERROR : PRO_TK_CONTINUE;
        },
        &totals);
}

// Runs the whole way once for each tools folder. Each round restores the working folder and resets
// the session, so the second starts as the first did.
TEST(ProeStart, FromTheRegisteredInstallationThroughTheWholeWalk)
{
    for (bool win64 : {false, true})
    {
        SCOPED_TRACE(win64 ? "tools in x86e_win64/obj" : "tools in i486_nt/obj");
        const proe::testing::StandInInstallation installation(win64);
        support::TempFolder models("proe-models-");
        WriteFile(models.pathOf("bracket.prt"), R"({"type": "part", "surfaces": [
          {"id": 1, "mesh": {"points": [[0,0,0],[1,0,0],[1,1,0],[0,1,0]],
                             "normals": [[0,0,1],[0,0,1],[0,0,1],[0,0,1]],
                             "triangles": [[0,1,2],[0,2,3]]}},
          {"id": 2, "cylinder": {"radius": 1, "height": 2}}]})");
        WriteFile(models.pathOf("bolt.prt"), R"({"type": "part", "surfaces": [
          {"id": 7, "mesh": {"points": [[0,0,0],[1,0,0],[0,1,0]],
                             "normals": [[0,0,1],[0,0,1],[0,0,1]], "triangles": [[0,1,2]]}}]})");
        WriteFile(models.pathOf("sub.asm"), R"({"type": "assembly", "features": [
          {"id": 10, "model": "bolt", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[1,0,0,1]]}]})");
        WriteFile(models.pathOf("drive.asm"), R"({"type": "assembly", "features": [
          {"id": 1, "model": "bracket", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,5,1]]},
          {"id": 2, "model": "sub", "matrix": [[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,10,0,1]]},
          {"id": 3, "type": 917}]})");

        ASSERT_EQ(proe::InstalledRelease(), 4);
        const std::optional<std::string> folder = proe::LastInstallFolder();
        ASSERT_EQ(folder, installation.installFolder());
        const std::string message = proe::ToolPath(*folder, proe::kMessageProgram);
        // Makes sure the round really uses the tools folder it is named after.
        EXPECT_NE(message.find(win64 ? "/x86e_win64/obj/" : "/i486_nt/obj/"), std::string::npos);
        ::setenv("PRO_COMM_MSG_EXE", message.c_str(), 1);

        // Kept so that the process can leave the models folder again before that folder is
        // deleted.
        char saved[4096];
        ASSERT_TRUE(::getcwd(saved, sizeof saved));
        ASSERT_EQ(::chdir(models.path().c_str()), 0); // the trail goes beside the models
        const char* const arguments[] = {"-g:no_graphics", "-i:rpc_input", nullptr};
        ASSERT_EQ(ProEngineerStart(proe::ProgramPath(*folder).c_str(), arguments, "."),
                  PRO_TK_NO_ERROR);
        EXPECT_GT(protoolkit::RemotePid(), 0);

        ProMdl drive = nullptr;
        const std::string path = models.pathOf("drive.asm");
        ASSERT_EQ(ProMdlLoad(std::wstring(path.begin(), path.end()).c_str(), -1, 0, &drive),
                  PRO_TK_NO_ERROR);
        Totals totals;
        // Every component path starts from this model, so it is set before the walk.
        totals.top = drive;
        Walk(drive, totals);
        // The bracket: a square (2) and a cylinder of four segments (8); the bolt: 1.
        EXPECT_EQ(totals.parts, 2);
        EXPECT_EQ(totals.triangles, 11);
        // The bracket's first point (0,0,0) moves by 5 in z. The bolt's moves by 1 in x inside the
        // sub-assembly and then by 10 in y with it, giving (1,10,0). Whole numbers allow the exact
        // comparison.
        const std::vector<std::array<double, 3>> placed = {{0, 0, 5}, {1, 10, 0}};
        EXPECT_EQ(totals.firstPoints, placed);

        EXPECT_EQ(ProEngineerEnd(), PRO_TK_NO_ERROR);
        EXPECT_EQ(protoolkit::RemotePid(), -1);
        errno = 0;
        // With WNOHANG a child still running would give 0 and an ended but uncollected one its
        // process id. Only -1 with ECHILD means that no child is left.
        EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD) << "no process left";
        EXPECT_EQ(::access("trail.txt.1", F_OK), 0);
        EXPECT_EQ(::chdir(saved), 0);
        protoolkit::ResetSession();
    }
}

} // namespace
