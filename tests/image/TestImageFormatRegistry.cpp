/*
 * Tests ImageFormatRegistry. registerBuiltinFormats called from eight threads, and once more
 * afterwards, must log each built-in format once, in OpenEXR, Tiff, PNG order. create() must match
 * an extension only as an exact, case-sensitive entry in a format's comma-separated list.
 */
#include "image/ImageFormatRegistry.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"

namespace {

using HX::ImageFormatRegistry;
using HX::test::LogCapture;

TEST(ImageFormatRegistry, RegistersTheFormatsOnceInOrderFromAnyNumberOfThreads) {
    ImageFormatRegistry registry;
    LogCapture log;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&registry] { registry.registerBuiltinFormats(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A further call after the threads finish must register nothing new.
    registry.registerBuiltinFormats();

    const std::vector<std::string> expected = {"Registered file format OpenEXR ...",
                                               "Registered file format Tiff ...",
                                               "Registered file format PNG ..."};
    EXPECT_EQ(log.infos(), expected);
    EXPECT_TRUE(log.errors().empty());
}

TEST(ImageFormatRegistry, MatchesExtensionsExactly) {
    ImageFormatRegistry registry;
    EXPECT_EQ(registry.create("exr"), nullptr) << "nothing is known before registration";
    {
        LogCapture quiet;
        registry.registerBuiltinFormats();
    }

    const struct {
        const char* extension;
        const char* format;  // null: no format
    } cases[] = {
        {"exr", "OpenEXR"}, {"sxr", "OpenEXR"}, {"tiff", "Tiff"},  {"tif", "Tiff"},
        {"tiff16", "Tiff"}, {"tif16", "Tiff"},  {"ftif", "Tiff"},  {"ftiff", "Tiff"},
        {"png", "PNG"},     {"EXR", nullptr},   {"Png", nullptr},  {"tif,png", nullptr},
        {"", nullptr},      {"jpg", nullptr},   {".png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const HX::ImageFormat::Ptr format = registry.create(c.extension);
        if (c.format == nullptr) {
            EXPECT_EQ(format, nullptr);
        } else {
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(format->name(), c.format);
            // Commas are added on both sides so that "tif" is not found inside "tiff" or "ftif".
            EXPECT_NE(("," + format->extensions() + ",").find(std::string(",") + c.extension + ","),
                      std::string::npos);
        }
    }
}

}  // namespace
