/*
 * Sends the layer's printf-style messages to a replaceable sink or to standard error, and holds
 * the current scene for the whole process. Both load functions drop the old scene, fill a new one
 * and pass it to Finish, which makes it current or keeps the reason for the failure. All callers
 * share one sink and one driver, each created on first use.
 */
#include "CrtDriver.h"

#include "CrtScene.h"

#include <cstdarg>
#include <cstdio>

namespace
{

CrtMessageSink& Sink()
{
    static CrtMessageSink sink;
    return sink;
}

} // namespace

void CrtPrint(const char* format, ...)
{
    // One message is at most 4095 characters, as the debugger channel it stood for took.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0)
        return;
    // vsnprintf returns the length the whole text would have had: a message of 5000 characters
    // gives 5000, and the 4095 that fit before the terminator are passed on.
    const std::size_t size =
        static_cast<std::size_t>(length) < sizeof buffer ? length : sizeof buffer - 1;
    // The view points into the local buffer, so a sink that keeps the text must copy it.
    const std::string_view text(buffer, size);
    if (Sink())
        Sink()(text);
    else
        std::fwrite(text.data(), 1, text.size(), stderr);
}

void CrtAssert(const char* text, bool condition)
{
    if (!condition)
        CrtPrint("Assertion %s Failed \n", text);
}

CrtMessageSink CrtSetMessageSink(CrtMessageSink sink)
{
    CrtMessageSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

CrtDriver& CrtDriver::Instance()
{
    static CrtDriver driver;
    return driver;
}

CrtDriver::~CrtDriver()
{
    UnloadScene();
}

void CrtDriver::Reset()
{
    m_timeStep = 0.03f;
}

void CrtDriver::Init()
{
    Reset();
    CrtPrint("------------------------------\n");
    CrtPrint("--- COLLADA_RT Initialized ---\n");
    CrtPrint("------------------------------\n");
}

CrtScene* CrtDriver::Load(const std::string& fileName)
{
    DeleteScene();
    auto scene = std::make_unique<CrtScene>();
    scene->m_id = fileName;
    scene->m_documentUri = fileName;
    const bool loaded = scene->Load(fileName) != 0;
    return Finish(std::move(scene), loaded, fileName);
}

CrtScene* CrtDriver::LoadFromMemory(const std::string& fileName, const std::string& text)
{
    DeleteScene();
    auto scene = std::make_unique<CrtScene>();
    scene->m_id = fileName;
    scene->m_documentUri = fileName;
    const bool loaded = scene->LoadFromMemory(fileName, text) != 0;
    return Finish(std::move(scene), loaded, fileName);
}

// Owns the scene from here on: a failed one is destroyed on return, after its reason is copied,
// and none is current then because the callers deleted the previous one first.
CrtScene* CrtDriver::Finish(std::unique_ptr<CrtScene> scene, bool loaded,
                            const std::string& fileName)
{
    m_loadFailure.clear();
    if (!loaded)
    {
        m_loadFailure =
            scene->m_loadFailure.empty() ? "the scene cannot be read" : scene->m_loadFailure;
        CrtPrint(" Failed to read scene \n");
        return nullptr;
    }
    // A scene that loaded becomes the current one.
    m_scene = std::move(scene);
    CrtPrint(" Done Loading %s \n", fileName.c_str());
    return m_scene.get();
}

void CrtDriver::DeleteScene()
{
    m_scene.reset();
}

// Unlike DeleteScene, calls Clear on the scene before destroying it.
void CrtDriver::UnloadScene()
{
    if (m_scene)
        m_scene->Clear();
    m_scene.reset();
}

void CrtDriver::ResetProcessState()
{
    CrtDriver& driver = Instance();
    driver.DeleteScene();
    driver.Reset();
    CrtScene::ResetClock();
    CrtSetMessageSink({});
}
