#include "cache/CacheReader.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <hdf5.h>

#include "CapturedErrors.h"
#include "ToolRunner.h"
#include "cache/CacheWriter.h"
#include "geo/Attribute.h"
#include "geo/GeoContainer.h"

namespace {

const std::string kFixtures = std::string(KOBU_FIXTURES_DIR) + "/cache/";

std::vector<std::string> objectNames(const HX::GeoContainer& container) {
    std::vector<std::string> names;
    for (const auto& object : container.objects()) {
        names.push_back(object->name());
    }
    return names;
}

// The attribute `name` of element type T; fails the test when it is missing or of another type.
template <typename T>
std::shared_ptr<HX::Attribute<T>> attributeOf(const HX::GeoObject& object,
                                              const std::string& name) {
    auto attribute = object.findAttribute<T>(name);
    EXPECT_TRUE(attribute) << "no attribute " << name << " of the expected type";
    return attribute ? attribute : std::make_shared<HX::Attribute<T>>(HX::Static);
}

HX::GeoContainer::Ptr readFixture(const std::string& name,
                                  HX::GeoContainer::Ptr preview = nullptr) {
    auto container = std::make_shared<HX::GeoContainer>();
    EXPECT_TRUE(HX::readCacheFile(kFixtures + name, container, preview)) << name;
    return container;
}

// Writes `bytes` to `path` and expects the reader to refuse the file, reporting `error` after
// the file's name; returns what the reader reported.
std::string expectRefused(const std::string& path, const std::string& bytes,
                          const std::string& error) {
    std::ofstream(path, std::ios::binary) << bytes;
    auto container = std::make_shared<HX::GeoContainer>();
    CapturedErrors errors;
    EXPECT_FALSE(HX::readCacheFile(path, container));
    EXPECT_NE(errors.text().find(path + error), std::string::npos) << errors.text();
    return errors.text();
}

// The address of the object header of the object `name` in the file at `path`.
haddr_t headerAddress(const std::string& path, const char* name) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    H5O_info_t info{};
    EXPECT_GE(H5Oget_info_by_name2(file, name, &info, H5O_INFO_BASIC, H5P_DEFAULT), 0) << name;
    H5Fclose(file);
    return info.addr;
}

// The little-endian 64-bit number at `at` in `bytes`.
std::uint64_t littleEndian64(const std::string& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (int b = 7; b >= 0; --b) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + std::size_t(b)]);
    }
    return value;
}

TEST(CacheReader, ReadsEveryElementTypeStaticAndSampled) {
    const auto container = readFixture("objects.fur");
    const auto b = container->getObject("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type(), 1);
    EXPECT_EQ(b->identifier(), "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(b->getMetaData("source_object", ""), "ground");

    const auto points = attributeOf<Imath::V3f>(*b, "P");
    EXPECT_EQ(points->temporalType(), HX::Static);
    EXPECT_EQ(points->values(), (std::vector<Imath::V3f>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));

    EXPECT_EQ(attributeOf<std::int32_t>(*b, "numFaceVertices")->values(),
              std::vector<std::int32_t>{3});

    // Two sample times and no "temporal_type": sampled, each sample at its own time.
    const auto width = attributeOf<float>(*b, "width");
    EXPECT_EQ(width->temporalType(), HX::Sampled);
    EXPECT_EQ(width->sampleTimes(), (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(width->valuesAt(1.0f), (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(width->valuesAt(2.0f), (std::vector<float>{1.0f, 2.0f}));

    const auto ws = attributeOf<Imath::M44f>(*b, "ws");
    EXPECT_EQ(ws->temporalType(), HX::Sampled);
    EXPECT_EQ(ws->sampleTimes(), std::vector<float>{1.0f});
    ASSERT_EQ(ws->valuesAt(1.0f).size(), 1u);
    EXPECT_EQ(ws->valuesAt(1.0f)[0],
              Imath::M44f(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));

    const auto colour = attributeOf<Imath::C3f>(*b, "Cd");
    EXPECT_EQ(colour->flags(), 8);
    EXPECT_EQ(colour->values().size(), 2u);
    EXPECT_FLOAT_EQ(colour->values()[1].z, 0.6f);

    EXPECT_TRUE(attributeOf<float>(*b, "empty")->sampleTimes().empty()) << "count 0 reads nothing";

    // One sample time: static, so the sample is served at every time.
    const auto single = attributeOf<float>(*b, "single");
    EXPECT_EQ(single->temporalType(), HX::Static);
    EXPECT_EQ(single->valuesAt(123.0f), std::vector<float>{7.0f});

    // A static attribute keys every sample at 0: the last one stays.
    EXPECT_EQ(attributeOf<std::int32_t>(*b, "lastWins")->values(), std::vector<std::int32_t>{2});

    EXPECT_FALSE(b->hasAttribute("unknown")) << "an unknown element type is skipped";
    EXPECT_FALSE(b->hasAttribute("notes")) << "a dataset in an object group is no attribute";
}

TEST(CacheReader, OrdersObjectsByObjectIdWithUnnumberedObjectsLast) {
    const auto container = readFixture("objects.fur");
    // "a" (objectId 1) comes after "b" (objectId 0) although it is first in name order; "c"
    // (no objectId) and "d" (negative objectId) follow in name order.
    EXPECT_EQ(objectNames(*container), (std::vector<std::string>{"b", "a", "c", "d"}));
    for (int i = 0; i < container->objectCount(); ++i) {
        EXPECT_EQ(container->getObject(i)->getObjectId(), i);
    }
    EXPECT_EQ(container->getObject("a")->type(), 5);
    EXPECT_EQ(container->getObject("c")->type(), 3);

    // Of two objects with objectId 1, the later one in name order replaces the earlier.
    EXPECT_EQ(objectNames(*readFixture("duplicate_ids.fur")), (std::vector<std::string>{"f", "e"}));
}

TEST(CacheReader, ReadsContainerIdentifierPropertiesAndPreview) {
    auto preview = std::make_shared<HX::GeoContainer>();
    preview->addObject(std::make_shared<HX::GeoObject>("old", 0));
    const auto container = readFixture("objects.fur", preview);

    EXPECT_EQ(container->identifier(), "6c1f0e34-9a0b-4c8e-8f57-0d3b9e2a7c41");
    EXPECT_STREQ(container->properties().child("kobu").attribute("root").value(), "grow1");
    EXPECT_STREQ(container->properties().child("grow1").child("id").attribute("value").value(),
                 "3");
    EXPECT_EQ(objectNames(*preview), std::vector<std::string>{"p"});
    EXPECT_EQ(preview->getObject("p")->type(), 1);
}

TEST(CacheReader, ReadsVariableLengthStrings) {
    const auto container = readFixture("vlen_strings.fur");
    EXPECT_EQ(container->identifier(), "7d2e8c50-1111-4222-9333-444455556666");
    EXPECT_STREQ(container->properties().child("kobu").attribute("root").value(), "grow1");
    const auto x = container->getObject("x");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->identifier(), "9e3f0a61-7777-4888-a999-aaaabbbbcccc");
    EXPECT_EQ(x->getMetaData("source_object", ""), "ground");
}

TEST(CacheReader, NewerFormatVersionWarnsAndLoads) {
    CapturedErrors errors;
    const auto container = readFixture("version3.fur");
    EXPECT_NE(errors.text().find(kFixtures + "version3.fur file format is more recent than "
                                             "supported, errors may occur!"),
              std::string::npos)
        << errors.text();
    EXPECT_EQ(objectNames(*container), std::vector<std::string>{"x"});
}

TEST(CacheReader, ExpandsEnvironmentVariablesInThePath) {
    ASSERT_EQ(setenv("KOBU_TEST_CACHE_FIXTURES", kFixtures.c_str(), 1), 0);
    auto container = std::make_shared<HX::GeoContainer>();
    EXPECT_TRUE(HX::readCacheFile("${KOBU_TEST_CACHE_FIXTURES}/objects.fur", container));
    EXPECT_EQ(container->objectCount(), 4);
    unsetenv("KOBU_TEST_CACHE_FIXTURES");

    CapturedErrors errors;
    const std::string undefined = "${KOBU_TEST_UNDEFINED_VARIABLE}/objects.fur";
    EXPECT_FALSE(HX::readCacheFile(undefined, container));
    EXPECT_NE(errors.text().find("ERROR " + undefined + " doesn't exist!"), std::string::npos)
        << errors.text();
    EXPECT_EQ(container->objectCount(), 0);
}

struct DamagedCase {
    const char* file;
    const char* message;  // what the error line must say after the file name
};

TEST(CacheReader, DamagedFilesAreReportedAndLeaveTargetEmpty) {
    const DamagedCase cases[] = {
        {"not_hdf5.fur", " doesn't appear to be the correct format!"},
        {"missing_geo.fur", ": the group \"/geo\" is missing"},
        {"missing_node_properties.fur", ": the dataset \"node_properties\" is missing"},
        {"node_properties_array.fur", ": \"node_properties\" holds 2 values where one is expected"},
        {"missing_object_type.fur", ": object \"x\": the attribute \"type\" is missing"},
        {"array_type.fur", ": object \"x\": \"type\" holds 3 values where one is expected"},
        {"missing_meta_data.fur", ": object \"x\": the attribute \"meta_data\" is missing"},
        {"missing_attribute_type.fur",
         ": object \"x\", attribute \"P\": the attribute \"type\" is missing"},
        {"missing_sample_times.fur",
         ": object \"x\", attribute \"P\": the dataset \"sample_times\" is missing"},
        {"missing_sample.fur", ": object \"x\", attribute \"P\": the dataset \"smp1\" is missing"},
        {"two_dimensional.fur",
         ": object \"x\", attribute \"P\": \"smp0\" has 2 dimensions where one is expected"},
        {"partial_vector.fur",
         ": object \"x\", attribute \"P\": \"smp0\" holds 10 values, not a whole number of "
         "elements of 3 values"},
        {"text_sample.fur",
         ": object \"x\", attribute \"P\": \"smp0\" holds neither integers nor floats"},
        {"nan_time.fur",
         ": object \"x\", attribute \"P\": \"sample_times\" holds a time that is not a finite "
         "number"},
        // Declared sizes are checked against what is stored before anything is allocated.
        {"huge_sample_times.fur",
         ": object \"x\", attribute \"P\": \"sample_times\" declares 1073741824 values but "
         "stores only 0 bytes"},
        {"huge_sample.fur",
         ": object \"x\", attribute \"P\": \"smp0\" declares 3221225472 values but stores only 0 "
         "bytes"},
        {"huge_text.fur", ": \"node_properties\" declares a text of 2147483648 bytes"},
        {"unwritten_text.fur", ": \"node_properties\" declares a text of 180 bytes but stores 0"},
    };
    for (const auto& c : cases) {
        auto container = std::make_shared<HX::GeoContainer>();
        container->addObject(std::make_shared<HX::GeoObject>("before", 0));
        container->setIdentifier("kept-identifier");
        container->properties().append_child("kept");

        CapturedErrors errors;
        EXPECT_FALSE(HX::readCacheFile(kFixtures + c.file, container)) << c.file;
        EXPECT_NE(errors.text().find("ERROR " + kFixtures + c.file + c.message), std::string::npos)
            << c.file << " reported: " << errors.text();
        EXPECT_EQ(container->objectCount(), 0) << c.file;
        EXPECT_EQ(container->identifier(), "kept-identifier") << c.file;
        EXPECT_TRUE(container->properties().child("kept")) << c.file;
    }
}

// Looking up any attribute of an object makes the library decode every attribute message of
// its header, trusting the sizes each declares; a damaged one must be refused before that.
TEST(CacheReader, DamagedAttributeMessagesAreRefusedBeforeAnyLookup) {
    struct Patch {
        const char* what;
        /// Where the patched 16-bit size lies, counted back from the attribute's name.
        int offset;
        unsigned char low, high;
        const char* message;
    };
    const Patch patches[] = {
        {"type size", 4, 0xff, 0x7f, "bytes of name, type and shape in"},
        {"shape size", 2, 0xff, 0x7f, "bytes of name, type and shape in"},
        {"name size", 6, 4, 0, "holds a name without its end"},
    };
    const kobu_test::ScratchDirectory scratch("damaged_attribute_message");
    HX::GeoContainer written;
    written.addObject(std::make_shared<HX::GeoObject>("x", 0));
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    const std::string intact = kobu_test::readText(scratch.file("intact.fur"));
    const std::size_t name = intact.find(std::string("meta_data", 10));
    ASSERT_NE(name, std::string::npos);
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.what);
        std::string bytes = intact;
        bytes[name - patch.offset] = char(patch.low);
        bytes[name - patch.offset + 1] = char(patch.high);
        const std::string path = scratch.file("damaged.fur");
        const std::string reported = expectRefused(
            path, bytes,
            ": the object \"/geo/x\" cannot be read: an attribute message of its object header ");
        EXPECT_NE(reported.find(patch.message), std::string::npos) << reported;
    }
}

// The library hands a dataspace's class over as the file stores it: a class outside its
// enumeration (a fuzz input's 96) must be reported, not read as one of its values.
TEST(CacheReader, AttributeShapesOfNoKnownKindAreReported) {
    const kobu_test::ScratchDirectory scratch("unknown_shape");
    HX::GeoContainer written;
    written.addObject(std::make_shared<HX::GeoObject>("x", 0));
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    std::string bytes = kobu_test::readText(scratch.file("intact.fur"));
    const std::size_t name = bytes.find(std::string("meta_data", 10));
    ASSERT_NE(name, std::string::npos);
    // A version 1 attribute message: its version, a reserved byte and the sizes of its name,
    // type and shape, then each of them padded to 8 bytes; the shape becomes a version 2
    // dataspace of rank 0 and class 96.
    ASSERT_EQ(bytes[name - 8], 1);
    const auto size = [&bytes, name](int at) {
        return std::size_t(static_cast<unsigned char>(bytes[name - 8 + at])) |
               std::size_t(static_cast<unsigned char>(bytes[name - 8 + at + 1])) << 8;
    };
    const auto padded = [](std::size_t n) { return (n + 7) / 8 * 8; };
    const std::size_t shape = name + padded(size(2)) + padded(size(4));
    bytes.replace(shape, 4, std::string("\x02\x00\x00\x60", 4));
    expectRefused(scratch.file("damaged.fur"), bytes,
                  ": object \"x\": \"meta_data\" has a shape of no known kind");
}

// Opening a file with a superblock of version 0 or 1 reads its driver information block at the
// size the block declares (a fuzz input's 4 GB); such a block must be refused before the open.
TEST(CacheReader, DriverBlocksPastTheFileAreRefusedBeforeTheFileIsOpened) {
    const kobu_test::ScratchDirectory scratch("damaged_superblock");
    HX::GeoContainer written;
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    std::string bytes = kobu_test::readText(scratch.file("intact.fur"));
    ASSERT_EQ(bytes[8], 0) << "a version 0 superblock";
    // The block goes at the end: its version, three reserved bytes, the size of its
    // information and the driver's name; the superblock's fourth address names it.
    const std::uint64_t block = bytes.size();
    bytes += std::string("\x00\x00\x00\x00\xff\xff\xff\xffNCSAmult", 16);
    bytes.replace(24 + 3 * 8, 8, reinterpret_cast<const char*>(&block), 8);
    expectRefused(scratch.file("damaged.fur"), bytes,
                  " could not be opened: its driver information block declares 4294967295 bytes "
                  "past the end of the file");
}

// The library allocates whatever size an object header declares for its chunks before
// reading them (a fuzz input made it ask for 4 GB); a header reaching past the end of the file
// must be refused before any lookup loads it.
TEST(CacheReader, ObjectHeadersReachingPastTheFileAreRefusedBeforeTheyAreLoaded) {
    const kobu_test::ScratchDirectory scratch("damaged_object_header");
    HX::GeoContainer written;
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    const haddr_t header = headerAddress(scratch.file("intact.fur"), "/geo/node_properties");
    const std::string intact = kobu_test::readText(scratch.file("intact.fur"));
    ASSERT_EQ(intact[header], 1) << "a version 1 object header";
    const struct {
        const char* size;  // of the first chunk, little-endian
        const char* message;
    } cases[] = {
        {"\x00\x00\xf0\x00", "a chunk of its object header lies past the end of the file"},
        {"\x00\xff\xff\xff", "its object header declares more bytes than a header may hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string bytes = intact;
        // The size follows the version, a reserved byte, the message and reference counts.
        bytes.replace(header + 8, 4, c.size, 4);
        const std::string path = scratch.file("damaged.fur");
        expectRefused(
            path, bytes,
            std::string(": the object \"/geo/node_properties\" cannot be read: ") + c.message);
    }
}

// Closes what rewriting a dataset opened and returns the address of the dataset's header.
haddr_t closeRewrite(hid_t file, hid_t space, hid_t creation, hid_t dataSet) {
    H5O_info_t info{};
    H5Oget_info2(dataSet, &info, H5O_INFO_BASIC);
    H5Dclose(dataSet);
    H5Pclose(creation);
    H5Sclose(space);
    H5Fclose(file);
    return info.addr;
}

// Writes the dataset "node_properties" of the file at `path` anew with the type `type`,
// chunked and compressed when `compressed`, and returns the address of its object header.
haddr_t rewriteGraphDataSet(const std::string& path, hid_t type, bool compressed) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    EXPECT_GE(H5Ldelete(file, "/geo/node_properties", H5P_DEFAULT), 0);
    const hsize_t length = 4;
    const hid_t space = H5Screate_simple(1, &length, nullptr);
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    if (compressed) {
        H5Pset_chunk(creation, 1, &length);
        H5Pset_deflate(creation, 6);
    }
    const hid_t dataSet =
        H5Dcreate2(file, "/geo/node_properties", type, space, H5P_DEFAULT, creation, H5P_DEFAULT);
    EXPECT_GE(dataSet, 0);
    return closeRewrite(file, space, creation, dataSet);
}

// The offset and size of the first message of type `type` in the first chunk of the
// version 1 object header at `header`: messages follow a 16-byte prefix, each after its type,
// size, flags and reserved bytes.
std::pair<std::size_t, std::size_t> messageIn(const std::string& bytes, std::size_t header,
                                              unsigned type) {
    const auto u16 = [&bytes](std::size_t at) {
        return std::size_t(static_cast<unsigned char>(bytes[at])) |
               std::size_t(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    EXPECT_EQ(bytes[header], 1) << "a version 1 object header";
    for (std::size_t at = header + 16; at + 8 < bytes.size(); at += 8 + u16(at + 2)) {
        if (u16(at) == type) {
            return {at + 8, u16(at + 2)};
        }
    }
    ADD_FAILURE() << "no message of type " << type;
    return {0, 0};
}

// The library follows an object header's continuation even when the message's flags call it
// shared, which only a few types of message can be (a fuzz input marked one so, and the
// library read past the chunk it leads to for a damaged attribute there); the chunk must be
// checked all the same, and the flag alone must not make a sound file unreadable.
TEST(CacheReader, ContinuationsMarkedSharedAreFollowedLikeAnyOther) {
    const kobu_test::ScratchDirectory scratch("shared_continuation");
    HX::GeoContainer written;
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    std::string bytes = kobu_test::readText(scratch.file("intact.fur"));
    const auto [continuation, size] =
        messageIn(bytes, headerAddress(scratch.file("intact.fur"), "/geo"), 0x10);
    ASSERT_EQ(size, 16u);
    // The flags follow the message's type and size; 0x02 says shared.
    bytes[continuation - 4] = 0x03;
    const std::string path = scratch.file("flagged.fur");
    {
        std::ofstream(path, std::ios::binary) << bytes;
        auto container = std::make_shared<HX::GeoContainer>();
        CapturedErrors errors;
        EXPECT_TRUE(HX::readCacheFile(path, container)) << errors.text();
    }
    const std::size_t chunk = std::size_t(littleEndian64(bytes, continuation));
    const std::size_t name = bytes.find(std::string("io_version", 11), chunk);
    ASSERT_NE(name, std::string::npos);
    // The attribute's shape size, just before its name.
    bytes[name - 2] = char(0xf9);
    expectRefused(path, bytes,
                  ": the object \"/geo\" cannot be read: an attribute message of its object "
                  "header declares");
}

// Opening a dataset makes the library decode its type's member names, dimensions and values,
// and its filters' names, without looking at where their message ends (a fuzz input's
// enumeration declared 257 members in 24 bytes), and divide by its chunk dimensions (another
// declared a chunk dimension of 0); such messages must be refused first.
TEST(CacheReader, DamagedDatasetMessagesAreRefusedBeforeTheDatasetIsOpened) {
    const kobu_test::ScratchDirectory scratch("damaged_dataset_message");
    HX::GeoContainer written;
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    const std::string intact = kobu_test::readText(scratch.file("intact.fur"));

    const hid_t enumeration = H5Tenum_create(H5T_NATIVE_UCHAR);
    const unsigned char values[] = {1, 2};
    H5Tenum_insert(enumeration, "first_member", &values[0]);
    H5Tenum_insert(enumeration, "second_member", &values[1]);
    const hsize_t dimensions[] = {2, 3};
    const hid_t array = H5Tarray_create2(H5T_NATIVE_FLOAT, 2, dimensions);
    const hid_t text = H5Tcopy(H5T_C_S1);
    H5Tset_size(text, H5T_VARIABLE);
    struct Case {
        const char* what;
        hid_t type;
        bool compressed;
        unsigned message;
        /// Damages the file's bytes, given the damaged message's offset and size.
        std::function<void(std::string&, std::size_t, std::size_t)> damage;
        const char* problem;
    };
    const Case cases[] = {
        {"a member name running to the end of the message", enumeration, false, 0x03,
         [](std::string& bytes, std::size_t at, std::size_t size) {
             const std::size_t name = bytes.find("second_member", at);
             bytes.replace(name, at + size - name, at + size - name, 'x');
         },
         "its datatype message is damaged: a member name has no end inside its message"},
        {"more members than the message holds", enumeration, false, 0x03,
         [](std::string& bytes, std::size_t at, std::size_t) { bytes[at + 1] = char(200); },
         "its datatype message is damaged: the type runs past the end of its message"},
        {"more dimensions than an array may have", array, false, 0x03,
         [](std::string& bytes, std::size_t at, std::size_t) { bytes[at + 8] = char(40); },
         "its datatype message is damaged: an array has 40 dimensions, more than 32"},
        {"characters of a variable-length text larger than a byte", text, false, 0x03,
         [](std::string& bytes, std::size_t at, std::size_t) {
             // The text's own header (8 bytes), then its characters' type: its header holds
             // their size after the class, version and flags.
             bytes.replace(at + 8 + 4, 4, std::string("\x01\x00\x00\x01", 4));
         },
         "its datatype message is damaged: a variable-length text declares characters of "
         "16777217 bytes"},
        {"a chunk dimension of 0", H5T_NATIVE_INT, true, 0x08,
         [](std::string& bytes, std::size_t at, std::size_t) {
             // Version 3: the version, the class, the dimensionality and an 8-byte address
             // come before the chunk's first dimension.
             ASSERT_EQ(bytes[at], 3);
             bytes.replace(at + 11, 4, 4, '\0');
         },
         "its data layout message is damaged: chunk dimension 0 is 0"},
        {"a filter name without its end", H5T_NATIVE_INT, true, 0x0b,
         [](std::string& bytes, std::size_t at, std::size_t) {
             bytes.replace(bytes.find(std::string("deflate", 8), at), 8, "deflatex");
         },
         "its filter pipeline message is damaged: a filter name has no end within its 8 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.file("damaged.fur");
        std::ofstream(path, std::ios::binary) << intact;
        const haddr_t header = rewriteGraphDataSet(path, c.type, c.compressed);
        {
            // Sound, the same message passes the checks (the dataset holds no graph).
            auto container = std::make_shared<HX::GeoContainer>();
            CapturedErrors errors;
            HX::readCacheFile(path, container);
            EXPECT_EQ(errors.text().find("cannot be read"), std::string::npos) << errors.text();
        }
        std::string bytes = kobu_test::readText(path);
        const auto [at, size] = messageIn(bytes, header, c.message);
        c.damage(bytes, at, size);
        expectRefused(
            path, bytes,
            std::string(": the object \"/geo/node_properties\" cannot be read: ") + c.problem);
    }
    H5Tclose(text);
    H5Tclose(array);
    H5Tclose(enumeration);
}

// A group of the older layout keeps its members' names in a local heap and lists them in
// symbol nodes, the leaves of a B-tree. The library reads them at the first lookup of a member,
// trusting what they declare: the heap's size (a fuzz input made it crash), the heap's list of
// free blocks (one ran in a circle, allocating until memory ran out) and the addresses the tree
// gives (an undefined one made it copy from a null pointer). Each must be refused first.
TEST(CacheReader, DamagedGroupStructuresAreRefusedBeforeAnyLookup) {
    struct Case {
        const char* what;
        /// The signature of the structures to damage, and the damage done to the one at `at`:
        /// false when that one is left alone.
        const char* signature;
        std::function<bool(std::string& bytes, std::size_t at)> damage;
        const char* problem;
    };
    const Case cases[] = {
        {"a local heap past the end of the file", "HEAP",
         [](std::string& bytes, std::size_t at) {
             // The data segment's size, after the signature, version and reserved bytes.
             bytes.replace(at + 8, 8, "\xff\xff\xff\xff\xff\xff\xff\x00", 8);
             return true;
         },
         "its symbol table's local heap declares 72057594037927935 bytes past the end of the "
         "file"},
        {"free blocks running in a circle", "HEAP",
         [](std::string& bytes, std::size_t at) {
             // The segment's size, the offset of its first free block and its address follow;
             // each free block starts with the next one's offset.
             const std::uint64_t firstFree = littleEndian64(bytes, at + 16);
             if (firstFree == 1) {
                 return false;
             }
             bytes.replace(std::size_t(littleEndian64(bytes, at + 24) + firstFree), 8, bytes,
                           at + 16, 8);
             return true;
         },
         "its symbol table's local heap has a damaged list of free blocks"},
        {"a symbol node at no address", "TREE",
         [](std::string& bytes, std::size_t at) {
             // The node's type (0: a group's), level, number of children and its siblings'
             // addresses, then the first key (a heap offset) and the first child's address.
             if (bytes[at + 4] != 0) {
                 return false;
             }
             bytes.replace(at + 8 + 16 + 8, 8, std::string(8, '\xff'));
             return true;
         },
         "its symbol table's index names a symbol node past the end of the file"},
    };
    const kobu_test::ScratchDirectory scratch("damaged_group");
    HX::GeoContainer written;
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    const std::string intact = kobu_test::readText(scratch.file("intact.fur"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = intact;
        int damaged = 0;
        for (std::size_t at = bytes.find(c.signature); at != std::string::npos;
             at = bytes.find(c.signature, at + 1)) {
            damaged += c.damage(bytes, at) ? 1 : 0;
        }
        ASSERT_GT(damaged, 0);
        expectRefused(scratch.file("damaged.fur"), bytes,
                      std::string(": the group \"/\" cannot be read: ") + c.problem);
    }
}

// The stored size the reader compares a dataset's declared size with is itself declared by
// the file: a sample stored whole must lie inside the file, or a damaged layout could make the
// reader allocate gigabytes for a file of kilobytes.
TEST(CacheReader, SamplesStoredPastTheFileAreRefusedBeforeAnythingIsAllocated) {
    const kobu_test::ScratchDirectory scratch("damaged_storage");
    const std::string intact = kobu_test::readText(kFixtures + "objects.fur");
    std::ofstream(scratch.file("intact.fur"), std::ios::binary) << intact;
    std::string bytes = intact;
    // A contiguous layout (version 3): version, class, the data's address, then its size.
    const auto [layout, size] =
        messageIn(bytes, headerAddress(scratch.file("intact.fur"), "/geo/b/P/smp0"), 0x08);
    ASSERT_GE(size, 18u);
    ASSERT_EQ(bytes[layout], 3);
    ASSERT_EQ(bytes[layout + 1], 1);
    bytes.replace(layout + 2 + 8, 8, std::string("\x00\x00\x00\x00\x00\x01\x00\x00", 8));
    expectRefused(scratch.file("damaged.fur"), bytes,
                  ": object \"b\", attribute \"P\": \"smp0\" declares 1099511627776 stored bytes "
                  "past the end of the file");
}

// Writes the nine floats of the sample "/geo/b/P/smp0" of the file at `path` anew, in chunks
// of three through the filters `addFilters` sets, with the newest format's index of chunks
// when `newestFormat`; returns the address of its object header.
haddr_t rewriteSampleInChunks(const std::string& path, const std::function<void(hid_t)>& addFilters,
                              bool newestFormat) {
    const char* const name = "/geo/b/P/smp0";
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    if (newestFormat) {
        H5Pset_libver_bounds(access, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST);
    }
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, access);
    H5Pclose(access);
    float values[9] = {};
    const hid_t old = H5Dopen2(file, name, H5P_DEFAULT);
    EXPECT_GE(H5Dread(old, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values), 0);
    H5Dclose(old);
    EXPECT_GE(H5Ldelete(file, name, H5P_DEFAULT), 0);
    const hsize_t length = 9;
    const hsize_t chunk = 3;
    const hid_t space = H5Screate_simple(1, &length, nullptr);
    const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(creation, 1, &chunk);
    addFilters(creation);
    const hid_t dataSet =
        H5Dcreate2(file, name, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
    EXPECT_GE(H5Dwrite(dataSet, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values), 0);
    return closeRewrite(file, space, creation, dataSet);
}

// The library copies a whole chunk out of what its filters return, or out of its stored bytes
// when there are none, without looking at their size: a chunk that comes out shorter than the
// layout's chunks (a layout declaring chunks of 9 where 3 were written) is read past its end.
// Chunks larger than a dimension of fixed size, damaged compressed data, and filters whose
// output cannot be checked are refused too; sound chunks read through every filter.
TEST(CacheReader, ChunksThatDoNotComeOutAtTheSizeOfAChunkAreRefusedBeforeTheyAreRead) {
    struct Case {
        const char* what;
        std::function<void(hid_t)> addFilters;
        /// The chunk length written into the layout, or 0 to damage the first chunk's bytes.
        std::uint32_t chunkLength;
        const char* problem;
        bool newestFormat = false;
    };
    const auto none = [](hid_t) {};
    const auto deflate = [](hid_t creation) { H5Pset_deflate(creation, 6); };
    const auto everyFilter = [](hid_t creation) {
        H5Pset_shuffle(creation);
        H5Pset_deflate(creation, 6);
        H5Pset_fletcher32(creation);
    };
    const Case cases[] = {
        {"stored", none, 9, "a chunk stores 12 bytes, where a chunk holds 36"},
        {"compressed", deflate, 9, "comes out of its filters as 12 bytes, where a chunk holds 36"},
        {"shuffled, compressed and checksummed", everyFilter, 9,
         "comes out of its filters as 12 bytes, where a chunk holds 36"},
        {"longer than the dimension", none, 16,
         "its chunks are 16 long in a dimension of fixed "
         "size 9"},
        {"damaged compressed data", deflate, 0, "a chunk's compressed data is damaged"},
        {"damaged compressed data, newest format", deflate, 0,
         "a chunk's compressed data is damaged", true},
        {"a filter that cannot be checked", [](hid_t creation) { H5Pset_nbit(creation); }, 3,
         "it is stored through the filter 5, whose output cannot be checked"},
    };
    const kobu_test::ScratchDirectory scratch("damaged_chunks");
    const std::string path = scratch.file("chunked.fur");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary) << kobu_test::readText(kFixtures + "objects.fur");
        const haddr_t header = rewriteSampleInChunks(path, c.addFilters, c.newestFormat);
        std::string bytes = kobu_test::readText(path);
        const bool checkable =
            std::string(c.problem).find("cannot be checked") == std::string::npos;
        if (checkable) {
            auto container = std::make_shared<HX::GeoContainer>();
            CapturedErrors errors;
            EXPECT_TRUE(HX::readCacheFile(path, container)) << errors.text();
        }
        if (c.chunkLength != 0) {
            // A chunked layout (version 3): version, class, dimensions, the index's address,
            // then each dimension's chunk length.
            const auto [layout, size] = messageIn(bytes, header, 0x08);
            ASSERT_GE(size, 3u + 8u + 4u);
            ASSERT_EQ(bytes[layout], 3);
            const std::uint32_t length = c.chunkLength;
            bytes.replace(layout + 3 + 8, 4, reinterpret_cast<const char*>(&length), 4);
        } else {
            const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
            const hid_t dataSet = H5Dopen2(file, "/geo/b/P/smp0", H5P_DEFAULT);
            const hsize_t first = 0;
            haddr_t chunk = HADDR_UNDEF;
            hsize_t stored = 0;
            ASSERT_GE(H5Dget_chunk_info_by_coord(dataSet, &first, nullptr, &chunk, &stored), 0);
            H5Dclose(dataSet);
            H5Fclose(file);
            bytes.replace(std::size_t(chunk) + 2, std::size_t(stored) - 2,
                          std::string(std::size_t(stored) - 2, '\x55'));
        }
        const std::string reported = expectRefused(
            path, bytes, ": object \"b\", attribute \"P\": \"smp0\" cannot be read: ");
        EXPECT_NE(reported.find(c.problem), std::string::npos) << reported;
    }
}

// Stores the identifier and the graph description of the file at `path` as variable-length
// texts, which live in a global heap collection: the way other writers keep them.
void storeTextsAsVariableLength(const std::string& path, const std::string& identifier) {
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hid_t geo = H5Gopen2(file, "geo", H5P_DEFAULT);
    const hid_t fixed = H5Dopen2(geo, "node_properties", H5P_DEFAULT);
    const hid_t fixedType = H5Dget_type(fixed);
    std::string graph(H5Tget_size(fixedType), '\0');
    ASSERT_GE(H5Dread(fixed, fixedType, H5S_ALL, H5S_ALL, H5P_DEFAULT, graph.data()), 0);
    graph.resize(graph.find('\0') == std::string::npos ? graph.size() : graph.find('\0'));
    H5Tclose(fixedType);
    H5Dclose(fixed);
    ASSERT_GE(H5Ldelete(geo, "node_properties", H5P_DEFAULT), 0);
    ASSERT_GE(H5Adelete(geo, "uuid"), 0);

    const hid_t text = H5Tcopy(H5T_C_S1);
    H5Tset_size(text, H5T_VARIABLE);
    const hid_t scalar = H5Screate(H5S_SCALAR);
    const char* identifierText = identifier.c_str();
    const hid_t attribute = H5Acreate2(geo, "uuid", text, scalar, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(H5Awrite(attribute, text, &identifierText), 0);
    const char* graphText = graph.c_str();
    const hid_t dataSet =
        H5Dcreate2(geo, "node_properties", text, scalar, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(H5Dwrite(dataSet, text, H5S_ALL, H5S_ALL, H5P_DEFAULT, &graphText), 0);
    H5Aclose(attribute);
    H5Dclose(dataSet);
    H5Sclose(scalar);
    H5Tclose(text);
    H5Gclose(geo);
    H5Fclose(file);
}

// The library walks a global heap collection trusting the sizes its objects declare (free space
// of size 0 keeps it walking forever) and reads as much of an object as the value naming it
// declares; damaged heaps must be refused before it reads them.
TEST(CacheReader, DamagedGlobalHeapsAreRefusedBeforeTheLibraryReadsThem) {
    const std::string identifier = "0123456789abcdef0123456789abcdef0123";
    const kobu_test::ScratchDirectory scratch("damaged_global_heap");
    HX::GeoContainer written;
    written.properties().append_child("graph");
    ASSERT_TRUE(HX::writeCacheFile(scratch.file("intact.fur"), written));
    storeTextsAsVariableLength(scratch.file("intact.fur"), identifier);
    const std::string intact = kobu_test::readText(scratch.file("intact.fur"));
    {
        auto container = std::make_shared<HX::GeoContainer>();
        CapturedErrors errors;
        EXPECT_TRUE(HX::readCacheFile(scratch.file("intact.fur"), container)) << errors.text();
        EXPECT_EQ(container->identifier(), identifier);
        EXPECT_TRUE(container->properties().child("graph"));
    }

    const std::size_t collection = intact.find("GCOL");
    const std::size_t uuidObject = intact.find(identifier) - 16;
    ASSERT_NE(collection, std::string::npos);
    ASSERT_EQ(intact[uuidObject], 1) << "the identifier is the collection's first object";
    struct Patch {
        const char* what;
        std::size_t at;
        std::vector<unsigned char> bytes;
        std::string message;
    };
    const std::string graphObject = intact.substr(uuidObject + 56, 16);
    ASSERT_EQ(graphObject[0], 2) << "the graph description is the collection's second object";
    const auto graphBytes = static_cast<unsigned char>(graphObject[8]);
    // One byte short, padded to the same length, so that the walk itself still holds.
    const int graphBytesDamaged = graphBytes - 1;
    ASSERT_NE(graphBytes % 8, 1);
    const std::string uuidHeap =
        ": the object \"/geo\" cannot be read: an attribute of its object header: ";
    const Patch patches[] = {
        {"object smaller than its value",
         uuidObject + 8,
         {35},
         uuidHeap + "a variable-length value of 36 bytes names a global heap object of 35 bytes"},
        {"object that does not exist",
         uuidObject,
         {9},
         uuidHeap + "a variable-length value names a global heap object that does not exist"},
        {"free space of no size",
         uuidObject,
         {0, 0, 0, 0, 0, 0, 0, 0, 0},
         uuidHeap + "the global heap collection of a variable-length value holds free space of "
                    "no size"},
        {"collection past the end of the file",
         collection + 8,
         {0, 0, 0, 0, 0, 1},
         uuidHeap + "the global heap collection of a variable-length value declares "
                    "1099511627776 bytes, past the end of the file"},
        {"graph description smaller than its object",
         uuidObject + 56 + 8,
         {static_cast<unsigned char>(graphBytesDamaged)},
         ": \"node_properties\" cannot be read: a variable-length value of " +
             std::to_string(graphBytes) + " bytes names a global heap object of " +
             std::to_string(graphBytesDamaged) + " bytes"},
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.what);
        std::string bytes = intact;
        std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + long(patch.at));
        expectRefused(scratch.file("damaged.fur"), bytes, patch.message);
    }
}

TEST(CacheReader, DamagedGraphDescriptionsAreReportedButTheFileIsRead) {
    const DamagedCase cases[] = {
        {"not_base64_graph.fur",
         ": the graph description \"node_properties\" is not Base64 text; it is read only up to "
         "the first stray character"},
        {"bad_xml_graph.fur", ": the graph description \"node_properties\" is not valid XML ("},
    };
    for (const auto& c : cases) {
        auto container = std::make_shared<HX::GeoContainer>();
        CapturedErrors errors;
        EXPECT_TRUE(HX::readCacheFile(kFixtures + c.file, container)) << c.file;
        EXPECT_NE(errors.text().find("ERROR " + kFixtures + c.file + c.message), std::string::npos)
            << c.file << " reported: " << errors.text();
    }
}

}  // namespace
