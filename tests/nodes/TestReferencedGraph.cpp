/*
 * Checks ReferencedGraph::evaluateFile, which evaluates the graph stored in a cache file's
 * properties. Each test gets its own temporary directory, created in SetUp and deleted in
 * TearDown. writeFile stores a mesh and a graph description there, and evaluate runs the file from
 * a referencing graph at depth 0. The tests cover three things: results are served from the
 * GeoCacheManager even after the file on disk changes, each way a file can fail gives its own
 * error text, and chains of referenced graphs deeper than a fixed limit are refused.
 */
#include "nodes/reference/ReferencedGraph.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "../fixtures/TestMeshes.h"
#include "cache/CacheWriter.h"
#include "cache/GeoCacheManager.h"
#include "engine/hxKobuApplicationContext.h"
#include "nodes/hxKobuNodeFactory.h"

namespace {

namespace fs = std::filesystem;
using kobu::reference::ReferencedGraph;

/// A graph whose root imports every scene mesh.
const char* const kImportGraph =
    "<kobu root=\"import1\"/>"
    "<import1 type=\"import\"><id value=\"1\"/><geometry value=\"*\"/></import1>";

class ReferencedGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name both go into the directory name, so parallel runs and
        // separate tests never share files.
        m_directory = fs::temp_directory_path() /
                      ("kobu_referenced_graph_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_directory);
    }
    // Everything the test wrote is removed with the directory; only files on disk go, not entries
    // the cache manager still holds.
    void TearDown() override { fs::remove_all(m_directory); }

    /// Writes a cache file holding `mesh` and the graph description `xml`; returns its path.
    std::string writeFile(const std::string& name, const HX::GeoObject::Ptr& mesh,
                          const std::string& xml) const {
        // A container holds the mesh as its only object, with the XML loaded into its properties,
        // so the graph description travels inside the cache file.
        HX::GeoContainer container;
        container.addObject(mesh);
        container.properties().load_string(xml.c_str());
        const std::string path = (m_directory / name).string();
        // A failed write is reported here, but the path is still returned so the test goes on and
        // fails at evaluation.
        EXPECT_TRUE(HX::writeCacheFile(path, container));
        return path;
    }

    // Evaluates at time 0 from m_referencing; on failure the result is empty and `error` says why,
    // while node failures must never be flagged.
    hxKobuData::Ptr evaluate(const std::string& path, std::string& error) const {
        bool failedNodes = false;
        auto result = ReferencedGraph::evaluateFile(path, 0.0f, m_referencing, error, failedNodes);
        EXPECT_FALSE(failedNodes);
        return result;
    }

    fs::path m_directory;
    // The referencing graph builds its nodes with createKobuNode and sits at depth 0.
    hxKobuGraph m_referencing{createKobuNode};
};

TEST_F(ReferencedGraphTest, EvaluatesACachedCopyOfTheFile) {
    const std::string path = writeFile("quad.fur", kobu_test::quadMesh("ground"), kImportGraph);
    std::string error;
    const auto first = evaluate(path, error);
    ASSERT_TRUE(first) << error;
    ASSERT_TRUE(first->getObject("ground"));
    EXPECT_TRUE(HX::GeoCacheManager::instance().contains(path));

    // Replaced on disk, the file is still served from memory while it stays cached.
    writeFile("quad.fur", kobu_test::pentagonMesh("other"), kImportGraph);
    // The rewritten file holds "other", yet the cached "ground" comes back, and as a different
    // object from the first result.
    const auto second = evaluate(path, error);
    ASSERT_TRUE(second) << error;
    EXPECT_TRUE(second->getObject("ground"));
    EXPECT_FALSE(second->getObject("other"));
    EXPECT_NE(second->getObject("ground"), first->getObject("ground")) << "each has its own copy";
}

TEST_F(ReferencedGraphTest, ReportsWhatKeepsAFileFromBeingEvaluated) {
    const std::string missing = (m_directory / "missing.fur").string();
    const std::string directory = m_directory.string();
    const std::string foreign = (m_directory / "foreign.fur").string();
    // A file that exists but holds plain text, not the cache format.
    std::ofstream(foreign) << "not a cache file";
    // An empty graph description makes a readable cache file with no graph in it.
    const std::string plain = writeFile("plain.fur", kobu_test::quadMesh(), "");

    struct Case {
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {missing, "File " + missing + " does not exist!"},
        {directory, "File " + directory + " could not be read!"},
        {foreign, "File " + foreign + " could not be read!"},
        {plain, "No graph!"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(evaluate(c.path, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ReferencedGraphTest, RefusesChainsDeeperThanTheLimit) {
    const std::string path = writeFile("quad.fur", kobu_test::quadMesh(), kImportGraph);
    const auto context = std::make_shared<hxKobuApplicationContext>();
    // A referencing graph already at depth 16 may not evaluate another file, while one at depth 15
    // still can.
    const ReferencedGraph deepest(createKobuNode, 16, context);
    std::string error;
    bool failedNodes = false;
    EXPECT_FALSE(ReferencedGraph::evaluateFile(path, 0.0f, deepest, error, failedNodes));
    EXPECT_NE(error.find("deeper than 16"), std::string::npos) << error;

    const ReferencedGraph deep(createKobuNode, 15, context);
    EXPECT_TRUE(ReferencedGraph::evaluateFile(path, 0.0f, deep, error, failedNodes)) << error;
    // The context handed to the constructor is the one reported back, not a copy.
    EXPECT_EQ(ReferencedGraph::contextOf(deep), context);
    EXPECT_EQ(ReferencedGraph::depthOf(m_referencing), 0);
}

}  // namespace
