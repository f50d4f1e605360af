#include "src/grafana/start_page.h"

#include <gtest/gtest.h>

#include <string>

namespace grafana {
namespace {

struct LoadingCase {
  const char* Name;
  std::string Loading;  // plain text, as the catalogue holds it
  std::string Shown;    // as it stands in the page
};

class LoadingText : public ::testing::TestWithParam<LoadingCase> {};

// The loading text stands in the markup of the page: no character of it opens a tag, an entity
// or ends an attribute.
TEST_P(LoadingText, WrittenAsHtml) {
  std::string page = R"(<div title="Loading Grafana">Loading Grafana</div>)";
  EXPECT_EQ(ReplaceLoadingText(page, GetParam().Loading), 2);
  EXPECT_EQ(page, "<div title=\"" + GetParam().Shown + "\">" + GetParam().Shown + "</div>");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoadingText,
    ::testing::Values(LoadingCase{"Plain", "Система мониторинга Tavi загружается", "Система мониторинга Tavi загружается"},
                      LoadingCase{"Markup", R"(<b>"Tavi" & 'Co'</b>)", "&lt;b&gt;&quot;Tavi&quot; &amp; &#39;Co&#39;&lt;/b&gt;"},
                      LoadingCase{"Entity", "&amp; $1 $&", "&amp;amp; $1 $&amp;"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(LoadingText, PageWithoutItIsLeftAlone) {
  std::string page = "<div>loading grafana</div>";
  EXPECT_EQ(ReplaceLoadingText(page, "<x>"), 0);
  EXPECT_EQ(page, "<div>loading grafana</div>");
}

}  // namespace
}  // namespace grafana
