#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "image/Image.h"

namespace HX {

/// The process-wide cache of loaded images, keyed by resolved file path.
///
/// A requested path is used as it is when something exists there; otherwise it is looked for
/// in the search directories, first by its file name, then as a path relative to each
/// directory. An image whose file disappeared or changed its last-write time since it was read
/// is read again. Failed loads are not cached, so a later request tries again. Entries are never
/// evicted.
///
/// Thread-safe. Every lookup, loading included, holds one lock for the whole call, so at most
/// one image is read at a time per cache; the formats rely on that.
class ImageCache {
public:
    using Ptr = std::shared_ptr<ImageCache>;

    /// A cache searching the directories of the environment variable HX_IMAGE_PATH, read now.
    /// The engine uses `global()`; separate instances serve tests.
    ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    /// The process-wide cache: the first call creates it (and reads HX_IMAGE_PATH then), every
    /// later call returns the same one. The application context makes the first call when the
    /// first context is constructed. Thread-safe.
    static Ptr global();

    /// The loaded image for `path` (backslashes read as slashes, ${NAME} references
    /// expanded), reading it when it is not cached or its file changed; empty, with an error
    /// logged, when the file cannot be found or read.
    Image::ConstPtr get(const std::string& path);

    /// Appends the existing directories of a ";"-separated list (each entry ${NAME}-expanded)
    /// that are not listed yet; other entries are ignored silently.
    void add(const std::string& directories);

    /// The search directories, in search order.
    std::vector<boost::filesystem::path> searchDirectories() const;

private:
    using DirectoryList = std::vector<boost::filesystem::path>;

    /// Where `path` is found, or an empty path when it is found nowhere.
    boost::filesystem::path resolve(const std::string& path) const;
    std::shared_ptr<const DirectoryList> directories() const;

    std::mutex m_entriesMutex;
    std::unordered_map<std::string, Image::ConstPtr> m_entries;
    /// Serialises `add`; lookups read `m_directories` without it.
    std::mutex m_directoriesMutex;
    /// Replaced, never changed in place, so a lookup reads a consistent list while another
    /// thread adds directories. Accessed through the atomic shared-pointer functions.
    std::shared_ptr<const DirectoryList> m_directories;
};

}  // namespace HX
