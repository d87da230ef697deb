#include "cache/ChunkedStorageCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <H5Dpublic.h>
#include <H5Opublic.h>
#include <H5Ppublic.h>
#include <H5Spublic.h>
#include <H5Tpublic.h>
#include <H5Zpublic.h>
#include <zlib.h>

#include "cache/BTreeWalk.h"
#include "cache/Hdf5Handle.h"
#include "cache/HdfFileBytes.h"
#include "cache/HdfMessageTypes.h"
#include "cache/ObjectHeaderWalk.h"

namespace HX::internal {

namespace {

using Bytes = HdfFileBytes::Bytes;
using Dimensions = std::array<hsize_t, H5S_MAX_RANK>;

/// Each chunk asked of the library walks its index from the start, so checking n chunks this
/// way takes n² steps: beyond this many a dataset is refused rather than walked for minutes.
constexpr std::uint64_t kMostChunksAskedFor = 16384;

/// A filter of a dataset's pipeline; the pipeline lists them in the order they were applied
/// when the data was written.
struct Filter {
    H5Z_filter_t id = H5Z_FILTER_NONE;
    /// The size of the elements the shuffle filter interleaves.
    std::size_t elementSize = 0;
};

/// One chunk a dataset stores, as its index describes it.
struct StoredChunk {
    std::uint64_t address = 0;
    /// The bytes stored, before the filters are undone.
    std::uint64_t size = 0;
    /// The filters not applied to this chunk, a bit per filter of the pipeline.
    unsigned skippedFilters = 0;
};

/// How a dataset is cut into chunks.
struct ChunkShape {
    int rank = 0;
    Dimensions chunk{};
    Dimensions extent{};
    /// The bytes of one whole chunk, as the library sizes it.
    std::uint64_t bytes = 0;
};

std::string readFilters(hid_t creation, std::vector<Filter>& filters) {
    const int count = H5Pget_nfilters(creation);
    for (int i = 0; i < count; ++i) {
        unsigned flags = 0;
        std::size_t parameterCount = 1;
        unsigned parameter = 0;
        const H5Z_filter_t id = H5Pget_filter2(creation, unsigned(i), &flags, &parameterCount,
                                               &parameter, 0, nullptr, nullptr);
        if (id != H5Z_FILTER_DEFLATE && id != H5Z_FILTER_SHUFFLE && id != H5Z_FILTER_FLETCHER32) {
            return "it is stored through the filter " + std::to_string(id) +
                   ", whose output cannot be checked";
        }
        // The library refuses to unshuffle without exactly one element size, as here.
        if (id == H5Z_FILTER_SHUFFLE && (parameterCount != 1 || parameter == 0)) {
            return "its shuffle filter declares no element size";
        }
        filters.push_back({id, parameter});
    }
    return {};
}

std::string readShape(hid_t dataSet, hid_t creation, ChunkShape& shape) {
    const Hdf5Handle space(H5Dget_space(dataSet), H5Sclose);
    const Hdf5Handle type(H5Dget_type(dataSet), H5Tclose);
    shape.rank = H5Pget_chunk(creation, H5S_MAX_RANK, shape.chunk.data());
    Dimensions maximum{};
    if (!space.isValid() || !type.isValid() || shape.rank <= 0 ||
        H5Sget_simple_extent_dims(space.get(), shape.extent.data(), maximum.data()) != shape.rank) {
        return "its chunks do not have its number of dimensions";
    }
    shape.bytes = H5Tget_size(type.get());
    for (int d = 0; d < shape.rank; ++d) {
        const hsize_t chunk = shape.chunk[std::size_t(d)];
        const hsize_t fixedSize = maximum[std::size_t(d)];
        // As the library requires of a new dataset; a dimension of size 0 may take any chunk.
        if (shape.extent[std::size_t(d)] != 0 && fixedSize != H5S_UNLIMITED && chunk > fixedSize) {
            return "its chunks are " + std::to_string(chunk) +
                   " long in a dimension of fixed size " + std::to_string(fixedSize);
        }
        if (chunk == 0 || shape.bytes > std::numeric_limits<std::uint64_t>::max() / chunk) {
            return "its chunks declare more bytes than a chunk can hold";
        }
        shape.bytes *= chunk;
    }
    return {};
}

/// Where the version 1 B-tree of a chunked dataset lies, and the layout's number of
/// dimensions (the dataset's rank plus one).
struct ChunkTree {
    std::uint64_t address = 0;
    std::size_t dimensions = 0;
};

/// The chunk tree a data layout message names: versions 1 to 3 index chunks with a version 1
/// B-tree; version 4 with indexes only the library reads.
std::optional<ChunkTree> chunkTreeOf(const unsigned char* data, std::size_t size,
                                     std::size_t addressSize) {
    constexpr unsigned kChunkedClass = 2;
    if (size >= 8 + addressSize && (data[0] == 1 || data[0] == 2) && data[2] == kChunkedClass) {
        return ChunkTree{readUnsigned(data + 8, addressSize), data[1]};
    }
    if (size >= 3 + addressSize && data[0] == 3 && data[1] == kChunkedClass) {
        return ChunkTree{readUnsigned(data + 3, addressSize), data[2]};
    }
    return std::nullopt;
}

std::optional<ChunkTree> findChunkTree(HdfFileBytes& file, hid_t dataSet) {
    H5O_info_t info;
    if (H5Oget_info2(dataSet, &info, H5O_INFO_BASIC) < 0) {
        return std::nullopt;
    }
    std::optional<ChunkTree> tree;
    ObjectHeaderWalk(file).walk(info.addr,
                                [&](unsigned type, const unsigned char* data, std::size_t size) {
                                    if (type == message::kDataLayout) {
                                        tree = chunkTreeOf(data, size, file.layout().addressSize);
                                    }
                                    return std::string();
                                });
    return tree;
}

/// Runs the stored chunks of one dataset through its filters, if any, undone in reverse order
/// as the library does when it reads them, and checks what comes out.
class ChunkFiltering {
public:
    ChunkFiltering(hid_t dataSet, HdfFileBytes& file, const std::vector<Filter>& filters,
                   const ChunkShape& shape)
        : m_dataSet(dataSet), m_file(file), m_filters(filters), m_shape(shape) {}

    /// Checks every chunk the dataset stores.
    std::string checkAll();

private:
    /// Checks the chunks of an index only the library reads (those of version 4 layouts),
    /// asking it for one chunk after another.
    std::string checkChunksTheLibraryFinds();
    std::string checkChunk(const StoredChunk& chunk);
    /// Undoes the filters the chunk's mask does not skip, from the stored `size` to what
    /// comes out (counted only up to just past a chunk's bytes when the last filter is
    /// deflate); the bytes, in `m_data`, are only there when a deflate filter is undone.
    std::string unfilter(unsigned mask, std::uint64_t& size);
    /// Whether a deflate filter is left to undo after filter `index`, which needs the bytes.
    bool bytesNeededAfter(std::size_t index, unsigned mask) const;
    /// Inflates `m_data`, keeping the result there when `keep`, and counts what comes out
    /// in `size`, stopping just past `limit`; false when the stream is damaged or does not
    /// end within the data (unless the limit was passed first).
    bool inflateData(bool keep, std::uint64_t limit, std::uint64_t& size);
    void unshuffleData(std::size_t elementSize);

    hid_t m_dataSet;
    HdfFileBytes& m_file;
    const std::vector<Filter>& m_filters;
    const ChunkShape& m_shape;
    std::uint64_t m_storedBytes = 0;
    Bytes m_data;
    Bytes m_work;
    Bytes m_block;
};

std::string ChunkFiltering::checkAll() {
    if (const std::optional<ChunkTree> tree = findChunkTree(m_file, m_dataSet)) {
        // A key holds the chunk's stored size, the filters it skipped and its offsets.
        constexpr unsigned kChunkNodeType = 1;
        const std::size_t addressSize = m_file.layout().addressSize;
        return BTreeWalk(m_file, kChunkNodeType, 8 + 8 * tree->dimensions,
                         m_file.layout().chunkTreeK, "its index of chunks")
            .walk(tree->address, [&](const unsigned char* key, std::uint64_t child) {
                if (isUndefinedAddress(child, addressSize)) {
                    return std::string("its index of chunks names a chunk at no address");
                }
                return checkChunk(
                    {child, readUnsigned(key, 4), unsigned(readUnsigned(key + 4, 4))});
            });
    }
    return checkChunksTheLibraryFinds();
}

std::string ChunkFiltering::checkChunksTheLibraryFinds() {
    // The library counts the chunks of some indexes by walking every chunk of the extent,
    // however large a damaged extent is.
    std::uint64_t cells = 1;
    for (int d = 0; d < m_shape.rank; ++d) {
        const std::uint64_t along =
            (m_shape.extent[std::size_t(d)] + m_shape.chunk[std::size_t(d)] - 1) /
            m_shape.chunk[std::size_t(d)];
        cells = along > kMostChunksAskedFor ? kMostChunksAskedFor + 1
                                            : std::min(cells * along, kMostChunksAskedFor + 1);
    }
    const Hdf5Handle space(H5Dget_space(m_dataSet), H5Sclose);
    hsize_t count = 0;
    if (cells > kMostChunksAskedFor || !space.isValid() ||
        H5Dget_num_chunks(m_dataSet, space.get(), &count) < 0 || count > kMostChunksAskedFor) {
        return "its index of chunks, of a kind only the library reads, may list more than " +
               std::to_string(kMostChunksAskedFor) + " chunks, more than can be checked";
    }
    Dimensions offset{};
    for (hsize_t index = 0; index < count; ++index) {
        StoredChunk chunk;
        haddr_t address = HADDR_UNDEF;
        hsize_t size = 0;
        if (H5Dget_chunk_info(m_dataSet, space.get(), index, offset.data(), &chunk.skippedFilters,
                              &address, &size) < 0) {
            return "its index of chunks cannot be read";
        }
        chunk.address = address;
        chunk.size = size;
        if (std::string problem = checkChunk(chunk); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

std::string ChunkFiltering::checkChunk(const StoredChunk& chunk) {
    const auto [address, stored, mask] = chunk;
    if (stored == 0 || address == HADDR_UNDEF) {
        return {};  // never written: the library fills it without any filter
    }
    // Chunks never share bytes, so together they fit in the file: a damaged index may list
    // one region many times, and the library sizes the dataset's storage by their sum.
    m_storedBytes += stored;
    if (m_storedBytes > m_file.size()) {
        return "its chunks take more bytes than the file holds";
    }
    // Only inflating needs the chunk's bytes; the other filters change its size alone.
    const bool inflates = bytesNeededAfter(m_filters.size(), mask);
    if (!(inflates ? m_file.read(address, stored, m_data) : m_file.holds(address, stored))) {
        return "a chunk of " + std::to_string(stored) + " bytes lies past the end of the file";
    }
    std::uint64_t size = stored;
    if (std::string problem = unfilter(mask, size); !problem.empty()) {
        return problem;
    }
    if (m_filters.empty() && size != m_shape.bytes) {
        return "a chunk stores " + std::to_string(stored) + " bytes, where a chunk holds " +
               std::to_string(m_shape.bytes);
    }
    if (size != m_shape.bytes) {
        return "a chunk of " + std::to_string(stored) + " bytes comes out of its filters as " +
               (size > m_shape.bytes ? "more than " + std::to_string(m_shape.bytes)
                                     : std::to_string(size)) +
               " bytes, where a chunk holds " + std::to_string(m_shape.bytes);
    }
    return {};
}

bool ChunkFiltering::bytesNeededAfter(std::size_t index, unsigned mask) const {
    for (std::size_t i = index; i-- > 0;) {
        if ((mask & (1u << i)) == 0 && m_filters[i].id == H5Z_FILTER_DEFLATE) {
            return true;
        }
    }
    return false;
}

std::string ChunkFiltering::unfilter(unsigned mask, std::uint64_t& size) {
    for (std::size_t i = m_filters.size(); i-- > 0;) {
        if ((mask & (1u << i)) != 0) {
            continue;
        }
        const bool keep = bytesNeededAfter(i, mask);
        switch (m_filters[i].id) {
            case H5Z_FILTER_FLETCHER32:
                if (size < 4) {
                    return "a chunk is shorter than its checksum";
                }
                size -= 4;
                if (keep) {
                    m_data.resize(std::size_t(size));
                }
                break;
            case H5Z_FILTER_SHUFFLE:
                if (keep) {
                    unshuffleData(m_filters[i].elementSize);
                }
                break;
            default:
                // A stage before the last may come out a little larger than a chunk, as
                // incompressible data does when compressed; the last must be a chunk exactly.
                const std::uint64_t limit = keep ? 2 * m_shape.bytes + 64 : m_shape.bytes;
                if (!inflateData(keep, limit, size)) {
                    return "a chunk's compressed data is damaged";
                }
                if (keep && size > limit) {
                    return "a chunk comes out of its filters larger than a chunk can be";
                }
        }
    }
    return {};
}

bool ChunkFiltering::inflateData(bool keep, std::uint64_t limit, std::uint64_t& size) {
    if (m_data.size() > std::numeric_limits<uInt>::max()) {
        return false;
    }
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    m_block.resize(kBlock);
    m_work.clear();
    stream.next_in = m_data.data();
    stream.avail_in = uInt(m_data.size());
    int status = Z_OK;
    // Past the limit the count stops: the caller only needs to know it was passed.
    while (status == Z_OK && stream.total_out <= limit) {
        stream.next_out = m_block.data();
        stream.avail_out = uInt(kBlock);
        status = inflate(&stream, Z_NO_FLUSH);
        if (keep) {
            m_work.insert(m_work.end(), m_block.begin(),
                          m_block.begin() + long(kBlock - stream.avail_out));
        }
    }
    size = stream.total_out;
    inflateEnd(&stream);
    if (keep) {
        m_data.swap(m_work);
    }
    return status == Z_STREAM_END || size > limit;
}

void ChunkFiltering::unshuffleData(std::size_t elementSize) {
    const std::size_t count = m_data.size() / elementSize;
    if (elementSize <= 1 || count <= 1) {
        return;
    }
    m_work = m_data;
    // The shuffle stored each element's first bytes together, then their second bytes...;
    // bytes past the last whole element stay where they are.
    for (std::size_t byte = 0; byte < elementSize; ++byte) {
        for (std::size_t element = 0; element < count; ++element) {
            m_work[element * elementSize + byte] = m_data[byte * count + element];
        }
    }
    m_data.swap(m_work);
}

}  // namespace

std::string checkChunkedStorage(hid_t dataSet) {
    const Hdf5Handle creation(H5Dget_create_plist(dataSet), H5Pclose);
    if (!creation.isValid() || H5Pget_layout(creation.get()) != H5D_CHUNKED) {
        return {};
    }
    ChunkShape shape;
    if (std::string problem = readShape(dataSet, creation.get(), shape); !problem.empty()) {
        return problem;
    }
    std::vector<Filter> filters;
    if (std::string problem = readFilters(creation.get(), filters); !problem.empty()) {
        return problem;
    }
    HdfFileBytes::Layout layout;
    if (!HdfFileBytes::describe(dataSet, layout)) {
        return {};
    }
    HdfFileBytes file(layout);
    if (!file.isOpen()) {
        return {};
    }
    return ChunkFiltering(dataSet, file, filters, shape).checkAll();
}

}  // namespace HX::internal
