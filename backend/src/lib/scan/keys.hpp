// The key vocabularies a scan reports in: categories, age buckets and
// quick-win buckets, each in its fixed order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellora::scan {

enum class Category : std::uint8_t { Video, Image, Audio, Pdf, Document, Archive, Code, App, Other };
inline constexpr std::size_t kCategoryCount = 9;

inline constexpr std::array<std::string_view, kCategoryCount> kCategoryKeys = {
    "video", "image", "audio", "pdf", "document", "archive", "code", "app", "other"};

constexpr std::string_view category_key(Category c) { return kCategoryKeys[static_cast<std::size_t>(c)]; }

inline constexpr std::size_t kAgeCount = 5;
inline constexpr std::array<std::string_view, kAgeCount> kAgeKeys = {"month", "halfYear", "year", "twoYears",
                                                                     "older"};

// Quick-win buckets in their fixed order: the order of the accumulators, and
// the order among buckets of equal size in the reply.
enum class Bucket : std::uint8_t { TempCache, Downloads, OldLarge, LargeMedia, WindowsLeftovers, DevCaches, DeviceBackups };
inline constexpr std::size_t kBucketCount = 7;

inline constexpr std::array<std::string_view, kBucketCount> kBucketKeys = {
    "tempCache", "downloads", "oldLarge", "largeMedia", "windowsLeftovers", "devCaches", "deviceBackups"};

constexpr std::string_view bucket_key(Bucket b) { return kBucketKeys[static_cast<std::size_t>(b)]; }

// A set of buckets: bit i for the bucket of index i in kBucketKeys.
using BucketSet = std::uint8_t;

constexpr BucketSet bucket_bit(Bucket b) { return static_cast<BucketSet>(1U << static_cast<unsigned>(b)); }

}  // namespace pellora::scan
