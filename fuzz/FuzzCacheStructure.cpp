// Fur-file reader over well-formed HDF5 files whose layout the input decides: the expected
// groups, attributes and datasets, each possibly missing, of the wrong type or shape, with odd
// strings or with huge declared sizes and no data behind them. Raw byte fuzzing rarely gets
// past the HDF5 superblock; this reaches the reader's own checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <hdf5.h>

#include "MemoryFile.h"
#include "QuietLog.h"
#include "cache/CacheReader.h"
#include "geo/GeoContainer.h"

namespace {

/// Writes one in-memory HDF5 file as the provider's bytes direct.
class LayoutWriter {
public:
    // Holds the provider by reference, so the order of the writer's calls decides which input
    // bytes steer which choice.
    explicit LayoutWriter(FuzzedDataProvider& input) : m_input(input) {}

    // The whole file, or empty when the library refused to make it.
    std::vector<std::uint8_t> write() {
        const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
        // The core driver keeps the file in memory, growing in steps of 1 << 16 bytes, and the
        // final 0 keeps it from being written to disk on close.
        H5Pset_fapl_core(access, 1 << 16, 0);
        const hid_t file = H5Fcreate("layout.fur", H5F_ACC_TRUNC, H5P_DEFAULT, access);
        H5Pclose(access);
        if (file < 0) {
            return {};
        }
        // Only a draw of 0 leaves the file without its geo group, so the reader also meets a file
        // that lacks its container.
        if (m_input.ConsumeIntegralInRange(0, 15) != 0) {
            writeContainer(file);
        }
        H5Fflush(file, H5F_SCOPE_GLOBAL);
        std::vector<std::uint8_t> image;
        // A null buffer asks only for the image's size, and the second call copies the image into
        // a vector of that size.
        const ssize_t size = H5Fget_file_image(file, nullptr, 0);
        if (size > 0) {
            image.resize(static_cast<std::size_t>(size));
            H5Fget_file_image(file, image.data(), image.size());
        }
        H5Fclose(file);
        return image;
    }

private:
    void writeContainer(hid_t file) {
        const hid_t geo = H5Gcreate2(file, "geo", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        maybeValue(geo, "io_version", false);
        maybeValue(geo, "uuid", false);
        maybeValue(geo, "node_properties", true);
        // There are up to three objects with up to three attribute groups each, so a file holds at
        // most nine attribute groups.
        const int objects = m_input.ConsumeIntegralInRange(0, 3);
        for (int i = 0; i < objects; ++i) {
            const std::string name = m_input.ConsumeRandomLengthString(8);
            // An empty name falls back to "o". A name the library refuses, such as a repeat of an
            // earlier one, makes H5Gcreate2 fail, and that object is skipped.
            const hid_t object = H5Gcreate2(geo, name.empty() ? "o" : name.c_str(), H5P_DEFAULT,
                                            H5P_DEFAULT, H5P_DEFAULT);
            if (object < 0) {
                continue;
            }
            maybeValue(object, "type", false);
            maybeValue(object, "meta_data", false);
            const int attributes = m_input.ConsumeIntegralInRange(0, 3);
            for (int k = 0; k < attributes; ++k) {
                writeAttributeGroup(object);
            }
            H5Gclose(object);
        }
        H5Gclose(geo);
    }

    void writeAttributeGroup(hid_t object) {
        const std::string name = m_input.ConsumeRandomLengthString(8);
        const hid_t group = H5Gcreate2(object, name.empty() ? "P" : name.c_str(), H5P_DEFAULT,
                                       H5P_DEFAULT, H5P_DEFAULT);
        if (group < 0) {
            return;
        }
        // These header keys are always attributes, while sample_times and the sample entries may
        // become datasets.
        for (const char* key : {"type", "temporal_type", "flags", "count"}) {
            maybeValue(group, key, false);
        }
        maybeValue(group, "sample_times", true);
        const int samples = m_input.ConsumeIntegralInRange(0, 3);
        for (int k = 0; k < samples; ++k) {
            // Samples are named in order, so a count of 2 gives smp0 and smp1 and never a gap.
            maybeValue(group, ("smp" + std::to_string(k)).c_str(), true);
        }
        H5Gclose(group);
    }

    // Writes `name` as an attribute (or, when `asDataSet`, usually a dataset) of a type and
    // shape the input picks, or leaves it out.
    void maybeValue(hid_t location, const char* name, bool asDataSet) {
        // A draw of 0, one choice in eight, omits the value, and draws 1 to 7 pick its type
        // through valueType.
        const int kind = m_input.ConsumeIntegralInRange(0, 7);
        if (kind == 0) {
            return;
        }
        // The bool is consumed only when asDataSet holds, so keys that are attributes only use no
        // input byte for it.
        const bool dataSet = asDataSet && m_input.ConsumeBool();
        const hid_t type = valueType(kind);
        // Only datasets may declare huge sizes: their data need not be written.
        const hid_t space = valueSpace(dataSet);
        if (dataSet) {
            writeDataSet(location, name, type, space);
        } else {
            const hid_t attribute =
                H5Acreate2(location, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
            if (attribute >= 0) {
                const std::vector<std::uint8_t> bytes = valueBytes(type, space);
                // H5Awrite takes a variable-length string as an array of char pointers, not raw
                // bytes, so such attributes are created but left unwritten.
                if (!H5Tis_variable_str(type)) {
                    H5Awrite(attribute, type, bytes.data());
                }
                H5Aclose(attribute);
            }
        }
        // The type and space are this call's own and are closed whether or not the value was made.
        H5Sclose(space);
        H5Tclose(type);
    }

    void writeDataSet(hid_t location, const char* name, hid_t type, hid_t space) {
        // A chunked dataset may declare far more elements than it stores.
        const hid_t create = H5Pcreate(H5P_DATASET_CREATE);
        // A space is chunked only when it declares more than 1024 elements. A length of 5000 gets
        // chunks of 64, while a 2x4 space stays contiguous and is written.
        const bool chunked =
            H5Sget_simple_extent_ndims(space) > 0 && H5Sget_simple_extent_npoints(space) > 1024;
        if (chunked) {
            hsize_t chunk[2] = {64, 1};
            H5Pset_chunk(create, H5Sget_simple_extent_ndims(space), chunk);
        }
        const hid_t dataSet =
            H5Dcreate2(location, name, type, space, H5P_DEFAULT, create, H5P_DEFAULT);
        if (dataSet >= 0) {
            // Chunked datasets stay unwritten, so a declared length of up to 2^40 costs no
            // storage. Contiguous ones take their bytes from the input.
            if (!chunked && !H5Tis_variable_str(type)) {
                const std::vector<std::uint8_t> bytes = valueBytes(type, space);
                H5Dwrite(dataSet, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data());
            }
            H5Dclose(dataSet);
        }
        H5Pclose(create);
    }

    // Each call returns a new type that the caller closes. Kind 7 falls to the default, an 8-byte
    // compound with an int at offset 0 and a float at offset 4.
    hid_t valueType(int kind) {
        switch (kind) {
            case 1:
                return H5Tcopy(H5T_STD_I32LE);
            case 2:
                return H5Tcopy(H5T_IEEE_F32LE);
            case 3:
                return H5Tcopy(H5T_STD_I8LE);
            case 4:
                return H5Tcopy(H5T_IEEE_F64BE);
            case 5: {
                const hid_t text = H5Tcopy(H5T_C_S1);
                // Fixed strings of 1 to 300 bytes are padded with nulls, either with or without a
                // terminating null.
                H5Tset_size(text, m_input.ConsumeIntegralInRange<std::size_t>(1, 300));
                H5Tset_strpad(text, m_input.ConsumeBool() ? H5T_STR_NULLPAD : H5T_STR_NULLTERM);
                return text;
            }
            case 6: {
                const hid_t text = H5Tcopy(H5T_C_S1);
                H5Tset_size(text, H5T_VARIABLE);
                return text;
            }
            default: {
                const hid_t pair = H5Tcreate(H5T_COMPOUND, 8);
                H5Tinsert(pair, "a", 0, H5T_NATIVE_INT);
                H5Tinsert(pair, "b", 4, H5T_NATIVE_FLOAT);
                return pair;
            }
        }
    }

    // The shape is a scalar, one dimension, two dimensions of 1 to 4, or a null space with no
    // elements. The large flag widens only the one-dimensional length.
    hid_t valueSpace(bool large) {
        switch (m_input.ConsumeIntegralInRange(0, 3)) {
            case 0:
                return H5Screate(H5S_SCALAR);
            case 1: {
                hsize_t length = large
                                     ? m_input.ConsumeIntegralInRange<hsize_t>(0, hsize_t(1) << 40)
                                     : m_input.ConsumeIntegralInRange<hsize_t>(0, 4);
                // When the draw exceeds 4096, a further true bool replaces it with 0 to 64, so a
                // drawn billion may become a length of at most 64.
                if (length > 4096 && m_input.ConsumeBool()) {
                    length = m_input.ConsumeIntegralInRange<hsize_t>(0, 64);
                }
                return H5Screate_simple(1, &length, nullptr);
            }
            case 2: {
                hsize_t dims[2] = {m_input.ConsumeIntegralInRange<hsize_t>(1, 4),
                                   m_input.ConsumeIntegralInRange<hsize_t>(1, 4)};
                return H5Screate_simple(2, dims, nullptr);
            }
            default:
                return H5Screate(H5S_NULL);
        }
    }

    std::vector<std::uint8_t> valueBytes(hid_t type, hid_t space) {
        // A null space selects no points, so room for one element is still made. A 2x3 space of
        // 4-byte ints gives 24 bytes.
        const hssize_t points = H5Sget_select_npoints(space);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(points > 0 ? points : 1) *
                                        H5Tget_size(type));
        // The provider returns fewer bytes once it runs out, and the rest of the buffer keeps its
        // zeros.
        const std::vector<std::uint8_t> chosen = m_input.ConsumeBytes<std::uint8_t>(bytes.size());
        std::copy(chosen.begin(), chosen.end(), bytes.begin());
        return bytes;
    }

    FuzzedDataProvider& m_input;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kobu_fuzz::silenceLog();
    // Turning off the automatic error printing keeps each refused layout from printing the
    // library's error stack.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Writing consumes the provider, and the reader sees only the finished image, through a
    // shared-memory file.
    const std::vector<std::uint8_t> image = LayoutWriter(input).write();
    const kobu_fuzz::MemoryFile file(image.data(), image.size());
    // An empty image means the library refused to make the file, which leaves nothing to read.
    if (!image.empty() && file.isOpen()) {
        auto target = std::make_shared<HX::GeoContainer>();
        HX::readCacheFile(file.path(), target);
    }
    return 0;
}
