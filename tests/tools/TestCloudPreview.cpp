// Pictures of exported clouds: hxKobuGenPTC --preview and hxKobuFur cloud.
#include <algorithm>

#include <gtest/gtest.h>
#include <lodepng.h>

#include "PlyReader.h"
#include "SphereGroom.h"
#include "ToolRunner.h"
#include "kobu/Version.h"

namespace {

using kobu_test::runTool;

class CloudPreview : public ::testing::Test {
protected:
    // The scratch path is built from a fixed name and the process id, so every test of this
    // fixture in one run gets the same path; the constructor first removes whatever a previous
    // test left there, and the destructor removes it again.
    CloudPreview() : m_scratch("cloud_preview") {
        // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a
        // constructor; a failed write still lets the test body run.
        EXPECT_TRUE(kobu_test::writeSphereGroom(m_scratch.file("groom.fur")));
    }

    // A PNG file's size and pixels, and how many of its pixels are not the background grey.
    struct Picture {
        // Filled in by lodepng::decode and left at 0 when decoding fails.
        unsigned width = 0, height = 0;
        // Pixels row after row from the top, three bytes (red, green, blue) each, because decode
        // is asked for LCT_RGB at 8 bits per channel.
        std::vector<unsigned char> rgb;
        // How many pixels are not 64, 64, 64 in all three bytes.
        std::size_t drawn = 0;
    };
    // Decodes a file of the scratch directory; on failure the EXPECT records it and the returned
    // picture is empty with drawn 0, so later checks on size and drawn fail instead of reading bad
    // memory.
    Picture readPicture(const std::string& name) const {
        Picture picture;
        EXPECT_EQ(lodepng::decode(picture.rgb, picture.width, picture.height, m_scratch.file(name),
                                  LCT_RGB, 8),
                  0u);
        // The at + 2 bound steps whole pixels only and ignores a trailing partial one; a 320 x 200
        // picture gives 192000 bytes, 64000 pixels.
        for (std::size_t at = 0; at + 2 < picture.rgb.size(); at += 3) {
            // The negated comparison is a bool, adding 1 for a drawn pixel and 0 for background.
            picture.drawn +=
                !(picture.rgb[at] == 64 && picture.rgb[at + 1] == 64 && picture.rgb[at + 2] == 64);
        }
        return picture;
    }

    // The 320 x 200 picture hxKobuFur draws of the cloud file `cloud`, written as `name`.
    Picture previewOfCloudFile(const std::string& cloud, const std::string& name) const {
        // Asks for the same 320 x 200 size the exporter runs use, so the two pictures can be
        // compared byte for byte.
        const auto result =
            kobu_test::runTool(m_scratch.path(), KOBU_HXKOBUFUR,
                               {"cloud", cloud, "--preview", name, "--preview-size", "320x200"});
        // Not ASSERT, so the picture is still read and compared; the tool's standard error is
        // shown on failure.
        EXPECT_EQ(result.status, 0) << result.err;
        return readPicture(name);
    }

    // Whether two pictures of 320 x 200 pixels agree above their captions, which differ in
    // the evaluation time they show.
    static bool sameAboveCaptions(const Picture& a, const Picture& b) {
        // 150 rows of 320 pixels at 3 bytes each is 144000 bytes, the top 150 of the 200 rows; the
        // bottom 50 rows are left out.
        const std::size_t aboveCaptions = 3 * 320 * 150;
        // Sizes are checked first, so std::equal never reads past either buffer; a picture that
        // failed to decode, being empty, compares false.
        return a.rgb.size() == b.rgb.size() && a.rgb.size() >= aboveCaptions &&
               std::equal(a.rgb.begin(), a.rgb.begin() + aboveCaptions, b.rgb.begin());
    }

    kobu_test::ScratchDirectory m_scratch;
};

// One exporter run writes both the cloud and its picture.
TEST_F(CloudPreview, ExporterDrawsWhatItWrote) {
    const auto result =
        runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                {"--preview", "groom.png", "--preview-size", "320x200", "groom.fur", "groom.ply"});
    // ASSERT, because every later step reads files this run writes.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Wrote a preview of the points to groom.png."), std::string::npos)
        << result.out;
    const Picture picture = readPicture("groom.png");
    EXPECT_EQ(picture.width, 320u);
    EXPECT_EQ(picture.height, 200u);
    // A sphere of fur fills a good part of the frame.
    EXPECT_GT(picture.drawn, 320u * 200u / 10);

    // The exporter draws from the fibres in memory; the cloud it wrote, drawn from the file,
    // gives the same picture above the captions (which differ in the evaluation time).
    EXPECT_TRUE(sameAboveCaptions(picture, previewOfCloudFile("groom.ply", "read-back.png")));
}

// Over a frame range the picture shows the last frame's cloud.
TEST_F(CloudPreview, FrameRangesPreviewTheLastFrame) {
    // The %04d in the output name gives one cloud per frame, so frame 3's cloud is groom.0003.ply.
    const auto result = runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                                {"--frames", "1:3", "--preview", "frames.png", "--preview-size",
                                 "320x200", "groom.fur", "groom.%04d.ply"});
    ASSERT_EQ(result.status, 0) << result.err;
    const Picture frames = readPicture("frames.png");
    EXPECT_GT(frames.drawn, 320u * 200u / 10);
    // Compared with the picture hxKobuFur draws from frame 3's file, the last of 1:3.
    EXPECT_TRUE(sameAboveCaptions(frames, previewOfCloudFile("groom.0003.ply", "last.png")));
}

// The picture is drawn from the fibres, not from the file, so it does not depend on who
// writes the cloud: a renderer's library gives the same picture.
TEST_F(CloudPreview, ExporterDrawsWhatARendererLibraryWrote) {
    // Exports the same groom.ptc each time, with a chosen picture name and extra environment for
    // the tool.
    const auto exportWithPreview = [this](const std::string& picture,
                                          const std::map<std::string, std::string>& environment) {
        return runTool(
            m_scratch.path(), KOBU_HXKOBUGENPTC,
            {"--preview", picture, "--preview-size", "320x200", "groom.fur", "groom.ptc"},
            environment);
    };
    ASSERT_EQ(exportWithPreview("built-in.png", {}).status, 0);
    // KOBU_PTC_LIBRARY points the exporter at the KOBU_PTC_RECORDER build, and
    // KOBU_PTC_RECORDER_LOG names the file that records the calls made to it.
    const auto loaded =
        exportWithPreview("library.png", {{"KOBU_PTC_LIBRARY", KOBU_PTC_RECORDER},
                                          {"KOBU_PTC_RECORDER_LOG", m_scratch.file("calls.txt")}});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // The log must hold a line starting with "write 1 ", showing that the loaded library was
    // called to write.
    EXPECT_NE(kobu_test::readText(m_scratch.file("calls.txt")).find("\nwrite 1 "),
              std::string::npos);
    const Picture fromLibrary = readPicture("library.png");
    const Picture fromBuiltIn = readPicture("built-in.png");
    EXPECT_GT(fromLibrary.drawn, 320u * 200u / 10);
    EXPECT_TRUE(sameAboveCaptions(fromLibrary, fromBuiltIn));
}

// Bad preview options are refused with status 2 before any cloud is written; a picture that cannot
// be saved gives status 4 after the cloud is written.
TEST_F(CloudPreview, ExporterRefusesPreviewsItCannotDraw) {
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        const char* message;
    };
    const Case cases[] = {
        {{"--preview", "a.png", "--preview-size", "10x10"},
         {},
         "--preview-size takes WIDTHxHEIGHT"},
        {{"--preview", "a.png", "--preview-axis", "up"}, {}, "--preview-axis takes one of"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Every case puts its options before the same input and output names.
        arguments.insert(arguments.end(), {"groom.fur", "out.ply"});
        const auto result = runTool(m_scratch.path(), KOBU_HXKOBUGENPTC, arguments, c.environment);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Checked after each case, so a single refused run that wrote out.ply is caught.
        EXPECT_FALSE(std::filesystem::exists(m_scratch.file("out.ply")));
    }
    // Nothing creates the missing directory, so the picture cannot be saved there.
    const auto unwritable = runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                                    {"--preview", "missing/a.png", "groom.fur", "out.ply"});
    EXPECT_EQ(unwritable.status, 4) << "the cloud is written, the picture is not";
    EXPECT_NE(unwritable.err.find("No preview was written"), std::string::npos) << unwritable.err;
}

TEST_F(CloudPreview, FurCloudSummarisesAndDraws) {
    // With -a the cloud carries the _area channel checked below, and every point gets the radius
    // 0.25.
    ASSERT_EQ(runTool(m_scratch.path(), KOBU_HXKOBUGENPTC,
                      {"--radius", "0.25", "-a", "groom.fur", "groom.ply"})
                  .status,
              0);
    // Read with the tests' own PLY reader, so the point count does not come from the tool under
    // test.
    const auto cloud = kobu_test::readPly(m_scratch.file("groom.ply"));
    ASSERT_TRUE(cloud.valid);

    const auto result =
        runTool(m_scratch.path(), KOBU_HXKOBUFUR,
                {"cloud", "groom.ply", "--preview", "look.png", "--preview-axis", "-y"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Each summary line is matched with its newline, so "points: 12" cannot match inside "points:
    // 123".
    EXPECT_NE(result.out.find("points: " + std::to_string(cloud.count) + "\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("channels: x y z nx ny nz radius _area\n"), std::string::npos)
        << result.out;
    // Every point has the same radius, so both ends of the range are 0.25.
    EXPECT_NE(result.out.find("radius: 0.25 to 0.25\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("bounds: ("), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("preview: look.png"), std::string::npos) << result.out;
    const Picture picture = readPicture("look.png");
    // No --preview-size is given here, so 960 is the width the tool chooses itself; the height is
    // not checked.
    EXPECT_EQ(picture.width, 960u);
    EXPECT_GT(picture.drawn, 0u);

    // A PLY made of a header only: hxKobuFur refuses it with status 3 and names the file in its
    // error.
    m_scratch.write("text.ply", "ply\nformat ascii 1.0\nend_header\n");
    const auto refused = runTool(m_scratch.path(), KOBU_HXKOBUFUR, {"cloud", "text.ply"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("text.ply"), std::string::npos) << refused.err;
    // The cloud subcommand without a file is a usage error, status 2.
    EXPECT_EQ(runTool(m_scratch.path(), KOBU_HXKOBUFUR, {"cloud"}).status, 2);
}

TEST(ToolVersions, BothToolsSayTheirVersion) {
    kobu_test::ScratchDirectory scratch("versions");
    // Each pair is a tool's path and the name it must print before the version.
    for (const auto& [tool, name] :
         {std::pair{KOBU_HXKOBUGENPTC, "hxKobuGenPTC"}, std::pair{KOBU_HXKOBUFUR, "hxKobuFur"}}) {
        const auto result = runTool(scratch.path(), tool, {"--version"});
        EXPECT_EQ(result.status, 0) << name;
        // The whole standard output must be exactly the name, a space, kobu::kVersion and a
        // newline.
        EXPECT_EQ(result.out, std::string(name) + " " + kobu::kVersion + "\n");
    }
}

}  // namespace
