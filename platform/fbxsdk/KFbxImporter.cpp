/*
 * Reads an FBX file in two stages. Initialize, or InitializeFromBytes for bytes already in memory,
 * recognises the format from the content and keeps the bytes with their version. Import parses
 * those bytes, checks the version once more and hands the resulting document to the scene. Import
 * gives the bytes up after parsing, so reading the file again starts with initializing again.
 * Failures go through Fail, which records the code and the reason and returns false.
 */
#include "platform/fbxsdk/KFbxImporter.h"

#include "platform/fbxsdk/FbxAsciiParser.h"
#include "platform/fbxsdk/FbxBinaryParser.h"
#include "platform/fbxsdk/FbxDocument.h"
#include "platform/fbxsdk/FbxFile.h"
#include "platform/fbxsdk/KFbxScene.h"
#include "platform/fbxsdk/KFbxSdkManager.h"
#include "support/InputFile.h"

#include <filesystem>
#include <memory>
#include <new>

namespace
{

constexpr int kVersion61 = 6100;
constexpr int kFirstVersion7 = 7000;
constexpr int kLastVersion7 = 7700;

} // namespace

void KFbxStreamOptions::SetOption(const char* name, bool value)
{
    if (name)
        m_options[name] = value;
}

bool KFbxStreamOptions::GetOption(const char* name) const
{
    // A null name counts as never set and reads as true; it must not reach find, which would build
    // a std::string from it.
    const auto found = name ? m_options.find(name) : m_options.end();
    return found == m_options.end() || found->second;
}

KFbxStreamOptionsFbxReader* KFbxStreamOptionsFbxReader::Create(KFbxSdkManager* manager, const char*)
{
    return manager ? manager->CreateStreamOptions() : nullptr;
}

void KFbxStreamOptionsFbxReader::Destroy()
{
    m_manager->DestroyStreamOptions(this);
}

KFbxImporter* KFbxImporter::Create(KFbxSdkManager* manager, const char*)
{
    return manager ? manager->CreateImporter() : nullptr;
}

void KFbxImporter::Destroy()
{
    m_manager->DestroyImporter(this);
}

// 6100 is accepted alone, 7000 to 7700 with both ends: 6000 and 7701 are refused, and so is the 0
// that stands for "not FBX".
bool KFbxImporter::IsSupportedVersion(int version)
{
    return version == kVersion61 || (version >= kFirstVersion7 && version <= kLastVersion7);
}

// Binary content leaves written untouched. InitializeFromBytes relies on that: an empty string
// there makes its message fall back to the number.
int KFbxImporter::DetectVersion(const std::uint8_t* data, std::size_t size, bool& binary,
                                std::string* written)
{
    binary = fbxsdk::IsBinaryFbx(data, size);
    if (binary)
        return fbxsdk::GetBinaryVersion(data, size);
    return fbxsdk::GetAsciiVersion(data, size, written);
}

// The result is always false, so that a caller can return the call itself. The text is built from
// m_path, which must therefore be set before the first failure can occur.
bool KFbxImporter::Fail(EError error, const std::string& reason)
{
    m_lastError = error;
    m_lastErrorReason = reason;
    m_lastErrorText = "cannot read \"" + m_path + "\": " + reason;
    return false;
}

bool KFbxImporter::Initialize(const char* path)
{
    // The previous file is forgotten before anything can fail: after a failed Initialize m_version
    // is 0, and Import refuses to run.
    m_bytes.clear();
    m_version = 0;
    m_path = path ? path : "";
    if (!path || !*path)
        return Fail(eUNINITIALIZED_FILENAME, "no file name");
    std::vector<std::uint8_t> bytes;
    std::string reason;
    // Once, to its end: a pipe cannot be read again, and an endless device is cut off at the
    // budget with a reason that says so.
    if (!support::read_input_file(path, bytes, reason))
        return Fail(eFILE_NOT_OPENED, reason);
    // A copy, because InitializeFromBytes assigns m_path from the reference it is given. It also
    // clears m_folder, so the folder can only be set after it.
    const std::string name = m_path;
    if (!InitializeFromBytes(std::move(bytes), name))
        return false;
    // Files the scene names (vertex caches, textures) are looked for beside it first. The
    // folder is taken absolute now: names completed with it must hold from anywhere.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    m_folder = (error ? std::filesystem::path(name) : absolute).parent_path().string();
    if (m_folder.empty())
        m_folder = ".";
    return true;
}

bool KFbxImporter::InitializeFromBytes(std::vector<std::uint8_t> bytes, const std::string& name)
{
    m_bytes.clear();
    m_version = 0;
    m_path = name;
    m_folder.clear();
    std::string written;
    const int version = DetectVersion(bytes.data(), bytes.size(), m_binary, &written);
    if (version == 0)
        return Fail(eINVALID_FILE_FORMAT, "not an FBX file");
    if (!IsSupportedVersion(version))
        return Fail(eFILE_VERSION_NOT_SUPPORTED,
                    "FBX version " + (written.empty() ? std::to_string(version) : written) +
                        " is not supported");
    // Set only once the content has passed both checks: a nonzero m_version is how Import knows
    // that there are bytes to parse.
    m_version = version;
    m_bytes = std::move(bytes);
    m_lastError = eNO_ERROR;
    m_lastErrorText.clear();
    m_lastErrorReason.clear();
    return true;
}

bool KFbxImporter::Import(KFbxScene* scene, KFbxStreamOptions* options)
{
    if (!scene)
        return Fail(eUNIDENTIFIED_ERROR, "no scene");
    // Cleared before the other checks, so that a refused import does not leave the previous file's
    // contents in the scene.
    scene->Clear();
    if (m_version == 0)
        return Fail(eUNINITIALIZED_FILENAME, "the importer was not initialized");
    try
    {
        fbxsdk::File file;
        fbxsdk::Record trailer;
        if (m_binary)
            fbxsdk::ParseBinary(m_bytes.data(), m_bytes.size(), file, &trailer);
        else
            fbxsdk::ParseAscii(m_bytes.data(), m_bytes.size(), file);
        // The version found while parsing (an ASCII file's FBXVersion) must still be one the
        // layer reads.
        if (!IsSupportedVersion(file.version))
            return Fail(eFILE_VERSION_NOT_SUPPORTED,
                        "FBX version " + std::to_string(file.version) + " is not supported");
        // Swapping with an empty vector releases the memory, which clear() need not do, before the
        // scene is built. From here on nothing in file may point into the bytes.
        std::vector<std::uint8_t>().swap(m_bytes);
        auto document = std::make_unique<fbxsdk::Document>(std::move(file));
        // Only the binary parser is given the trailer; for an ASCII file it is still the empty
        // record.
        if (document->IsPasswordProtected(&trailer))
            return Fail(ePASSWORD_ERROR, "the file is protected by a password");
        // Without the animation option no curves or takes are loaded.
        scene->Build(std::move(document), !options || options->GetOption("ANIMATION"), m_folder);
    }
    catch (const fbxsdk::FormatError& error)
    {
        scene->Clear();
        return Fail(eFILE_CORRUPTED, error.what());
    }
    catch (const std::bad_alloc&)
    {
        scene->Clear();
        return Fail(eFILE_CORRUPTED, "out of memory");
    }
    m_lastError = eNO_ERROR;
    return true;
}
