#pragma once
// The importer of our FBX layer: recognises FBX by content (binary 6100 and 7000-7700,
// ASCII of the same versions), parses the whole body and builds the scene from it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KFbxScene;
class KFbxSdkManager;

class KFbxStreamOptions
{
public:
    virtual ~KFbxStreamOptions() = default;
    void SetOption(const char* name, bool value);
    // An option never set reads as true.
    bool GetOption(const char* name) const;

private:
    std::map<std::string, bool> m_options;
};

class KFbxStreamOptionsFbxReader : public KFbxStreamOptions
{
public:
    static KFbxStreamOptionsFbxReader* Create(KFbxSdkManager* manager, const char* name);
    void Destroy();

private:
    friend class KFbxSdkManager;
    explicit KFbxStreamOptionsFbxReader(KFbxSdkManager* manager) : m_manager(manager) {}
    KFbxSdkManager* m_manager;
};

class KFbxImporter
{
public:
    // The last error; the reader relies only on ePASSWORD_ERROR being 9.
    enum EError
    {
        eNO_ERROR = 0,
        eFILE_CORRUPTED = 1,
        eFILE_VERSION_NOT_SUPPORTED = 2,
        eFILE_NOT_OPENED = 3,
        eUNINITIALIZED_FILENAME = 6,
        eUNIDENTIFIED_ERROR = 7,
        eINVALID_FILE_FORMAT = 8,
        ePASSWORD_ERROR = 9,
    };

    static KFbxImporter* Create(KFbxSdkManager* manager, const char* name);
    void Destroy();

    void SetFileFormat(int format) { m_format = format; }
    // Opens the file (UTF-8 path) and checks that it is FBX of a version the layer reads;
    // false otherwise, with the reason in the last error.
    bool Initialize(const char* path);
    // The same for bytes already in memory; name stands for the file in messages.
    bool InitializeFromBytes(std::vector<std::uint8_t> bytes, const std::string& name);
    // Parses the file into the scene. A damaged body leaves the scene empty and returns
    // false with the reason and its byte offset in the last error; a file protected by a
    // password gives ePASSWORD_ERROR.
    bool Import(KFbxScene* scene, KFbxStreamOptions* options = nullptr);
    // The layer reads FBX only.
    bool IsFBX() const { return true; }
    EError GetLastErrorID() const { return m_lastError; }
    // "cannot read \"<path>\": <reason>".
    const std::string& GetLastErrorString() const { return m_lastErrorText; }
    // The reason alone, for a caller that names the file itself.
    const std::string& GetLastErrorReason() const { return m_lastErrorReason; }
    int GetFileVersion() const { return m_version; }
    bool IsBinary() const { return m_binary; }

    // Versions the layer reads.
    static bool IsSupportedVersion(int version);
    // The version of FBX content (0 when the bytes are not FBX) and whether it is binary;
    // written, when given, receives an ASCII file's version as the file writes it.
    static int DetectVersion(const std::uint8_t* data, std::size_t size, bool& binary,
                             std::string* written = nullptr);

private:
    friend class KFbxSdkManager;
    explicit KFbxImporter(KFbxSdkManager* manager) : m_manager(manager) {}
    bool Fail(EError error, const std::string& reason);

    KFbxSdkManager* m_manager;
    int m_format = 0;
    std::string m_path;
    // The folder of the file opened by Initialize; empty for bytes given in memory.
    std::string m_folder;
    std::vector<std::uint8_t> m_bytes;
    bool m_binary = false;
    int m_version = 0;
    EError m_lastError = eUNINITIALIZED_FILENAME;
    std::string m_lastErrorText;
    std::string m_lastErrorReason;
};
