/*
 * Tests the reference node, which loads a fur cache file holding a mesh plus a graph and evaluates
 * that graph. The fixture gives each test its own scratch directory and removes it afterwards.
 * writeFile stores a mesh and graph XML through writeCacheFile. referenceGraph wraps parameters in
 * a root reference node with id 7 and sets the graph variable F. The tests cover per-frame file
 * names and the shared file cache, error texts for unusable files, and refusal of a file whose
 * graph references itself.
 */
#include "nodes/hxKobuReference.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "../fixtures/TestMeshes.h"
#include "CapturedErrors.h"
#include "NodeTestGraph.h"
#include "cache/CacheWriter.h"
#include "cache/GeoCacheManager.h"
#include "geo/HashState.h"

namespace {

namespace fs = std::filesystem;
using kobu_test::evaluateGraph;
using kobu_test::makeNodeGraph;

/// A graph whose root imports every scene mesh.
const char* const kImportGraph =
    "<kobu root=\"import1\"/>"
    "<import1 type=\"import\"><id value=\"1\"/><geometry value=\"*\"/></import1>";

class hxKobuReferenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests from sharing
        // files.
        m_directory = fs::temp_directory_path() /
                      ("kobu_reference_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_directory);
    }
    void TearDown() override { fs::remove_all(m_directory); }

    std::string path(const std::string& name) const { return (m_directory / name).string(); }

    /// Writes a fur file holding `mesh` and the graph `xml`.
    void writeFile(const std::string& name, const HX::GeoObject::Ptr& mesh,
                   const std::string& xml) const {
        HX::GeoContainer container;
        container.addObject(mesh);
        // The graph XML goes into the container's properties, so the file carries its own graph
        // alongside the mesh.
        container.properties().load_string(xml.c_str());
        ASSERT_TRUE(HX::writeCacheFile(path(name), container));
    }

    /// A graph whose root is a Reference node named reference1 with id 7 and the given
    /// parameters; its graph variable F holds `frame`.
    hxKobuGraph::Ptr referenceGraph(const std::string& parameters, float frame = 12.0f) const {
        auto graph = makeNodeGraph(
            "<kobu root=\"reference1\"/>"
            "<reference1 type=\"reference\"><id value=\"7\"/>" +
                parameters + "</reference1>",
            {});
        // F is a one-value static attribute on the variables object, which is what the "$F" frame
        // expression reads.
        graph->variablesObject()->createAttribute<float>("F", 1, HX::Static)->writableValues() = {
            frame};
        return graph;
    }

    std::string fileParameter(const std::string& name) const {
        return "<reference_file value=\"" + path(name) + "\"/>";
    }

    fs::path m_directory;
};

// Hash text compares the contents of two objects that are distinct instances.
std::string hashOf(const HX::GeoObject& object) {
    HX::HashState state;
    object.hash(state);
    return state.text();
}

TEST_F(hxKobuReferenceTest, PerFrameFileReadOnceAndEvaluatedTwice) {
    // Two different meshes under one name; with F = 12, only the first file should be loaded.
    writeFile("shot.0012.fur", kobu_test::quadMesh("ground"), kImportGraph);
    writeFile("shot.0013.fur", kobu_test::pentagonMesh("ground"), kImportGraph);
    // The pattern %04d with $F = 12 names shot.0012.fur.
    const auto graph = referenceGraph(fileParameter("shot.%04d.fur") + "<frame value=\"$F\"/>");

    const auto first = evaluateGraph(graph);
    ASSERT_EQ(first->objectCount(), 1) << graph->errorText();
    // The output name joins the node name, its id and the mesh name: reference1, 7, ground.
    const auto object = first->getObject("reference1_7_ground");
    ASSERT_TRUE(object);
    EXPECT_TRUE(HX::GeoCacheManager::instance().contains(path("shot.0012.fur")));
    EXPECT_FALSE(HX::GeoCacheManager::instance().contains(path("shot.0013.fur")));

    // Changed on disk, the cached file is not read again: both evaluations agree.
    writeFile("shot.0012.fur", kobu_test::cubeMesh("cube"), kImportGraph);
    const auto second = evaluateGraph(graph);
    const auto again = second->getObject("reference1_7_ground");
    ASSERT_TRUE(again);
    // The pointers differ yet the hashes are equal, so the cache hands each evaluation a separate
    // copy of the data it loaded once.
    EXPECT_NE(again, object) << "every evaluation works on its own copy";
    EXPECT_EQ(hashOf(*again), hashOf(*object));
    EXPECT_FALSE(graph->hasErrors()) << graph->errorText();
}

TEST_F(hxKobuReferenceTest, ReportsFilesItCannotUse) {
    const std::string missing = path("a.0012.fur");
    struct Case {
        std::string parameters;
        std::string message;
    };
    // Each case must give no output and an error text containing its message. The cases are a
    // missing frame file, a directory given as the file, a pattern using %s (reported by quoting
    // it), and a frame too large to be a frame number.
    const Case cases[] = {
        {fileParameter("a.%04d.fur"), "File " + missing + " does not exist!"},
        {"<reference_file value=\"" + m_directory.string() + "\"/>",
         "File " + m_directory.string() + " could not be read!"},
        {fileParameter("a.%s.fur"), "%s"},
        {fileParameter("a.%04d.fur") + "<frame value=\"1e20\"/>", "is not a usable frame number."},
    };
    for (const Case& c : cases) {
        const auto graph = referenceGraph(c.parameters);
        const auto result = evaluateGraph(graph);
        EXPECT_EQ(result->objectCount(), 0);
        EXPECT_NE(graph->errorText().find(c.message), std::string::npos) << graph->errorText();
    }

    // No file at all is no error.
    const auto quiet = referenceGraph("");
    // An empty parameter list leaves reference_file unset.
    EXPECT_EQ(evaluateGraph(quiet)->objectCount(), 0);
    EXPECT_FALSE(quiet->hasErrors());
}

TEST_F(hxKobuReferenceTest, AFileThatReferencesItselfIsRefused) {
    const std::string self = path("self.fur");
    // The inner graph's root is a reference node pointing at this same file, so every load starts
    // another load of itself.
    writeFile("self.fur", kobu_test::quadMesh("ground"),
              "<kobu root=\"inner\"/><inner type=\"reference\"><id value=\"1\"/>"
              "<reference_file value=\"" +
                  self + "\"/></inner>");
    const auto graph = referenceGraph(fileParameter("self.fur"));
    // The depth message is sought in the captured error output, not in the graph's own error text.
    CapturedErrors errors;
    const auto result = evaluateGraph(graph);
    // The nesting is cut off once it goes deeper than 16 levels.
    EXPECT_NE(errors.text().find("deeper than 16"), std::string::npos) << errors.text();
    EXPECT_EQ(result->objectCount(), 0);
    // The failure deep inside reaches this graph, so a run over it does not pass for a success.
    EXPECT_NE(graph->errorText().find("The graph of " + self + " reported errors."),
              std::string::npos)
        << graph->errorText();
}

}  // namespace
