/*
 * Tests that a container written by writeCacheFile comes back unchanged through readCacheFile.
 * They also check that the HDF5 layout on disk has the expected version, fixed-length strings and
 * numbered sample datasets, and that unstorable names or unreachable paths fail with a reported
 * error and leave no file. Each test works in its own directory under the system temp path,
 * created in SetUp and removed in TearDown. makeContainer builds one container that covers every
 * element type and edge case, and expectSameObject compares two objects field by field, comparing
 * attributes by their hash.
 */
#include "cache/CacheWriter.h"

#include <filesystem>
#include <string>
#include <vector>

#include <H5Cpp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "CapturedErrors.h"
#include "cache/CacheReader.h"
#include "geo/Attribute.h"
#include "geo/GeoContainer.h"
#include "geo/HashState.h"

namespace {

namespace fs = std::filesystem;

class CacheWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the directory unique per test and per concurrent
        // run, so the emptiness check in the last test sees only that test's own files.
        m_directory = fs::temp_directory_path() /
                      ("kobu_cache_writer_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_directory);
    }
    // remove_all deletes the directory with everything written into it, even when an assertion
    // stopped the test midway.
    void TearDown() override { fs::remove_all(m_directory); }

    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    fs::path m_directory;
};

// Creates an attribute of element type T with the given temporal type, registers it on the object
// under the name, and returns it so the caller can fill in values.
template <typename T>
std::shared_ptr<HX::Attribute<T>> addAttribute(HX::GeoObject& object, const std::string& name,
                                               int temporalType) {
    auto attribute = std::make_shared<HX::Attribute<T>>(temporalType);
    object.addAttribute(name, attribute);
    return attribute;
}

// Objects added out of name order, every element type, static and sampled attributes, samples
// of different sizes, flags, an attribute without samples and a sample without elements.
HX::GeoContainer::Ptr makeContainer() {
    auto container = std::make_shared<HX::GeoContainer>();
    // The round-trip test compares printXml output of these properties, so this text must come
    // back identical after being stored and read.
    container->properties().load_string(
        "<kobu root=\"grow1\" graph_owner=\"furShape\" />"
        "<grow1 type=\"grow\"><id type=\"1\" value=\"3\" /><input0 value=\"-1\" /></grow1>");

    auto mesh = std::make_shared<HX::GeoObject>("zeta", HX::Mesh);
    mesh->setMetaData("source_object", "ground");
    addAttribute<Imath::V3f>(*mesh, "P", HX::Static)->writableValues() = {{0, 1, 2}, {-3, 4.5f, 5}};
    addAttribute<std::int32_t>(*mesh, "numFaceVertices", HX::Static)->writableValues() = {4, 3};
    auto width = addAttribute<float>(*mesh, "width", HX::Sampled);
    width->writableValuesAt(1.0f) = {0.5f};
    width->writableValuesAt(2.0f) = {0.25f, 0.75f};
    // Three sample times give three numbered datasets, smp0 to smp2, of lengths 1, 2 and 3, which
    // the layout test checks. The extreme values and negative zero make the byte-level hash catch
    // any lossy conversion.
    width->writableValuesAt(3.5f) = {1e-7f, 3e8f, -0.0f};
    auto ws = addAttribute<Imath::M44f>(*mesh, "ws", HX::Sampled);
    ws->writableValuesAt(10.0f) = {
        Imath::M44f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)};
    auto colour = addAttribute<Imath::C3f>(*mesh, "Cd", HX::Static);
    colour->writableValues() = {Imath::C3f(0.1f, 0.2f, 0.3f)};
    // The flags combine the internal flag with bit 1, and the round trip compares flags exactly.
    colour->setFlags(HX::AttributeBase::kInternalFlag | 1);
    // No value is ever written here, so the reader must yield an attribute with no sample times,
    // as the first test checks.
    addAttribute<float>(*mesh, "noSamples", HX::Static);
    // Calling writableValues and then clear leaves a sample that exists but holds no elements,
    // unlike noSamples above.
    addAttribute<std::int32_t>(*mesh, "emptySample", HX::Static)->writableValues().clear();
    container->addObject(mesh);

    auto strands = std::make_shared<HX::GeoObject>("alpha", HX::Strands);
    strands->setIdentifier("00000000-1111-4222-8333-444444444444");
    // Only 1 means sampled; other codes are kept as they are and behave as static.
    addAttribute<float>(*strands, "radiusOfInfluence", 5)->writableValues() = {0.5f};
    container->addObject(strands);

    // This third object has no attributes and type NoObject. Added after alpha, it keeps the
    // objects out of name order.
    container->addObject(std::make_shared<HX::GeoObject>("mid", HX::NoObject));
    return container;
}

// Hashes the attribute into a fresh HashState and returns its text form, so two attributes compare
// as a single string.
std::string hashText(const HX::AttributeBase& attribute) {
    HX::HashState state;
    attribute.hash(state);
    return state.text();
}

// Compares name, type, identifier, metadata as printed XML, then each expected attribute by type,
// temporal type, flags and hash.
void expectSameObject(const HX::GeoObject& expected, const HX::GeoObject& actual) {
    SCOPED_TRACE(expected.name());
    EXPECT_EQ(actual.name(), expected.name());
    EXPECT_EQ(actual.type(), expected.type());
    EXPECT_EQ(actual.identifier(), expected.identifier());
    EXPECT_EQ(HX::printXml(actual.metaData()), HX::printXml(expected.metaData()));
    // The loop below walks only the expected attributes, so this size check is what catches extra
    // attributes in the read object.
    EXPECT_EQ(actual.attributes().size(), expected.attributes().size());
    for (const auto& [name, attribute] : expected.attributes()) {
        SCOPED_TRACE(name);
        const auto read = actual.getAttribute(name);
        // ASSERT ends this object's comparison when the attribute is missing, so the null pointer
        // is never dereferenced.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->type(), attribute->type());
        EXPECT_EQ(read->temporalType(), attribute->temporalType());
        EXPECT_EQ(read->flags(), attribute->flags());
        // The hash covers every sample time and every value byte.
        EXPECT_EQ(hashText(*read), hashText(*attribute));
    }
}

TEST_F(CacheWriter, ContainerRoundTripsThroughWriterAndReader) {
    const auto written = makeContainer();
    ASSERT_TRUE(HX::writeCacheFile(path("round.fur"), *written));

    auto read = std::make_shared<HX::GeoContainer>();
    ASSERT_TRUE(HX::readCacheFile(path("round.fur"), read));
    EXPECT_EQ(read->identifier(), written->identifier());
    EXPECT_EQ(HX::printXml(read->properties()), HX::printXml(written->properties()));
    ASSERT_EQ(read->objectCount(), written->objectCount());
    // Objects are compared by index, so the reader must keep the written order (zeta, alpha, mid)
    // rather than sort by name.
    for (int i = 0; i < written->objectCount(); ++i) {
        expectSameObject(*written->getObject(i), *read->getObject(i));
    }
    EXPECT_TRUE(read->getObject("zeta")->findAttribute<float>("noSamples")->sampleTimes().empty());
}

TEST_F(CacheWriter, WritesVersionTwoWithFixedLengthStringsAndNumberedSamples) {
    ASSERT_TRUE(HX::writeCacheFile(path("layout.fur"), *makeContainer()));
    H5::H5File file(path("layout.fur"), H5F_ACC_RDONLY);
    const H5::Group geo = file.openGroup("geo");

    int version = 0;
    geo.openAttribute("io_version").read(H5::PredType::NATIVE_INT, &version);
    EXPECT_EQ(version, 2);

    const H5::DataSet properties = geo.openDataSet("node_properties");
    // The node properties are stored as one scalar fixed-length string, not as an array or a
    // variable-length string.
    EXPECT_EQ(properties.getSpace().getSimpleExtentType(), H5S_SCALAR);
    EXPECT_FALSE(properties.getStrType().isVariableStr());
    const H5::StrType metaDataType = geo.openGroup("zeta").openAttribute("meta_data").getStrType();
    EXPECT_FALSE(metaDataType.isVariableStr());

    const H5::Group width = geo.openGroup("zeta/width");
    std::vector<float> times(3);
    width.openDataSet("sample_times").read(times.data(), H5::PredType::NATIVE_FLOAT);
    EXPECT_EQ(times, (std::vector<float>{1.0f, 2.0f, 3.5f}));
    hsize_t length = 0;
    // smp2 is the third sample, at time 3.5, which holds three floats.
    width.openDataSet("smp2").getSpace().getSimpleExtentDims(&length);
    EXPECT_EQ(length, 3u);
    EXPECT_FALSE(width.nameExists("smp3"));

    // Matrices are sixteen floats per element, row by row.
    std::vector<float> matrix(16);
    geo.openDataSet("zeta/ws/smp0").read(matrix.data(), H5::PredType::NATIVE_FLOAT);
    EXPECT_EQ(matrix[1], 2.0f);
    EXPECT_EQ(matrix[15], 16.0f);
}

TEST_F(CacheWriter, UnstorableNamesAndPathsAreReportedWithoutLeavingAFile) {
    auto container = makeContainer();
    // A slash cannot be part of an HDF5 group name, so the whole write must fail.
    container->addObject(std::make_shared<HX::GeoObject>("left/right", HX::Mesh));
    {
        CapturedErrors errors;
        EXPECT_FALSE(HX::writeCacheFile(path("slash.fur"), *container));
        EXPECT_NE(errors.text().find(path("slash.fur") +
                                     ": object \"left/right\": the name cannot be stored"),
                  std::string::npos)
            << errors.text();
    }
    // This is checked after the first error capture closes. The second error message shows the
    // writer works through a temporary file beside the target, and this check shows that file is
    // removed on failure.
    EXPECT_TRUE(fs::is_empty(m_directory)) << "neither the file nor a partial file is left";

    CapturedErrors errors;
    // The parent directory is never created, so no temporary file can be made beside the target.
    const std::string unreachable = path("missing-directory/out.fur");
    EXPECT_FALSE(HX::writeCacheFile(unreachable, *makeContainer()));
    EXPECT_NE(errors.text().find(unreachable + ": cannot create a temporary file beside it"),
              std::string::npos)
        << errors.text();
}

}  // namespace
