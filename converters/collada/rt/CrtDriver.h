#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CrtScene;

// The one channel of the layer's messages. Formats like printf; a text longer than 4095
// characters is cut there. Messages go to standard error unless a sink is set.
void CrtPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports "Assertion <text> Failed" when the condition is false; never stops the program.
void CrtAssert(const char* text, bool condition);

using CrtMessageSink = std::function<void(std::string_view)>;

// Replaces where messages go (tests collect them); an empty sink restores standard error.
// Returns the sink that was in place.
CrtMessageSink CrtSetMessageSink(CrtMessageSink sink);

// The process-wide owner of the current scene and the animation time step.
class CrtDriver
{
public:
    static CrtDriver& Instance();

    // Time step back to 0.03 s; the scene is left alone.
    void Reset();
    // Reset and the banner; the converter calls it before every import.
    void Init();
    // Deletes the current scene, then loads the file into a new one, which becomes the
    // current scene on success. Returns it, or none when the file cannot be loaded.
    CrtScene* Load(const std::string& fileName);
    // The same for a document held in memory; fileName is still the name it goes by.
    CrtScene* LoadFromMemory(const std::string& fileName, const std::string& text);
    void DeleteScene();
    void UnloadScene();

    CrtScene* GetScene() const { return m_scene.get(); }
    // Why the last load gave no scene, in plain words without the file's name; empty after
    // one that gave a scene.
    const std::string& GetLoadFailure() const { return m_loadFailure; }
    float GetTimeStep() const { return m_timeStep; }

    // Back to the state of a fresh process (tests): no scene, default time step, the
    // scene clock at 0, messages to standard error.
    static void ResetProcessState();

    ~CrtDriver();

private:
    CrtDriver() = default;
    CrtScene* Finish(std::unique_ptr<CrtScene> scene, bool loaded, const std::string& fileName);

    std::unique_ptr<CrtScene> m_scene;
    std::string m_loadFailure;
    float m_timeStep = 0.03f;
};
