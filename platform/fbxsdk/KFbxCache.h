#pragma once
// A vertex cache named by an FBX scene: a 3ds Max point cache (PC2) read by sample, or a Maya
// cache (XML description with MCC/MCX data, one file or one per frame) read by channel and
// time. The file is looked for relative to the FBX file's folder first, then by the absolute
// name the exporter stored.
#include "platform/fbxsdk/FbxCacheFiles.h"
#include "platform/fbxsdk/KFCurve.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KFbxCache
{
public:
    enum EFileFormat
    {
        eUNKNOWN = 0,
        ePC2 = 1,
        eMC = 2,
    };

    // fileName as stored (relative, possibly with '\'); folder empty when the FBX file came
    // from memory, so that only the absolute name is tried.
    KFbxCache(std::string fileName, std::string absoluteFileName, int format, std::string folder);
    KFbxCache(const KFbxCache&) = delete;
    KFbxCache& operator=(const KFbxCache&) = delete;

    EFileFormat GetCacheFileFormat() const { return m_format; }
    const char* GetCacheFileName() const { return m_fileName.c_str(); }

    // Finds the file and reads what describes the cache; false, with the reason in
    // GetLastError, when there is none of this format to read.
    bool OpenFileForRead();
    bool IsOpen() const { return m_open; }
    void CloseFile();

    // Maya cache: the channel's position in the description; -1 when it has none of the name.
    int GetChannelIndex(const char* channelName) const;
    // Maya cache: the channel's pointCount positions at the time (three doubles each), taken
    // between the two samples around it; before the first sample, the first. False past the
    // last sample or when a sample cannot be read or holds another number of points.
    bool Read(int channelIndex, KTime time, double* buffer, unsigned int pointCount);
    // PC2: sample frameIndex; false past the samples the file holds whole, or when the cache
    // holds another number of points.
    bool Read(unsigned int frameIndex, double* buffer, unsigned int pointCount);

    const std::string& GetLastError() const { return m_lastError; }
    // The file found by OpenFileForRead.
    const std::string& GetOpenedPath() const { return m_path; }

private:
    bool Fail(const std::string& reason);
    bool OpenPointCache();
    bool OpenMayaCache();
    // The samples' data of one Maya data file, read whole.
    struct DataFile
    {
        std::vector<std::uint8_t> bytes;
        fbxsdk::MayaCacheData data;
    };
    // The data file holding the sample at the time (one per frame), read on first use.
    const DataFile* SampleFile(std::int64_t time);
    bool ReadSample(const std::string& channel, std::int64_t time, double* buffer,
                    unsigned int pointCount);

    std::string m_fileName;
    std::string m_absoluteFileName;
    EFileFormat m_format;
    std::string m_folder;
    bool m_open = false;
    std::string m_path;
    std::string m_lastError;
    // PC2
    fbxsdk::PointCacheHeader m_pointCache;
    std::uint64_t m_fileSize = 0;
    // Maya
    fbxsdk::MayaCacheDescription m_description;
    DataFile m_oneFile;
    std::map<std::int64_t, DataFile> m_frameFiles;
    std::vector<std::uint8_t> m_scratch;
    // The later sample's values while two are blended.
    std::vector<double> m_next;
};
