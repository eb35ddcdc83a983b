// The table of what the page may do with the main frame and new windows.
#include "app/navigation_policy.h"

#include <gtest/gtest.h>

namespace quorvel::app {
namespace {

using Cause = NavigationCause;
using Answer = NavigationAnswer;

struct Policy : NavigationPolicy {
  Policy() { set_site("https://chat.test:8443/service/login"); }
  Answer go(std::string_view address, Cause cause = Cause::Link, bool new_window = false) {
    return decide({from_utf8(address), cause, true, new_window});
  }
};

TEST(NavigationPolicy, TheSitesOwnOriginStaysInTheView) {
  Policy p;
  EXPECT_EQ(p.go("https://chat.test:8443/service/chat?id=1"), Answer::Load);
  EXPECT_EQ(p.go("https://CHAT.test:8443/"), Answer::Load);
  // Another port or scheme is another site.
  EXPECT_EQ(p.go("https://chat.test/"), Answer::Desktop);
  EXPECT_EQ(p.go("http://chat.test:8443/"), Answer::Desktop);
  EXPECT_EQ(p.go("https://evil.test:8443@chat.test:8443/x"), Answer::Load);
  EXPECT_EQ(p.go("https://chat.test:8443@evil.test/x"), Answer::Desktop);
  // A new window of the site's own is a window of the client's own.
  EXPECT_EQ(p.go("https://chat.test:8443/transcript/7", Cause::Link, true), Answer::OwnWindow);
}

TEST(NavigationPolicy, OtherSitesMailAndTelephoneGoToTheDesktop) {
  Policy p;
  for (const Cause cause : {Cause::Link, Cause::Script, Cause::Other}) {
    EXPECT_EQ(p.go("https://example.com/a", cause), Answer::Desktop);
    EXPECT_EQ(p.go("https://example.com/a", cause, true), Answer::Desktop);
  }
  EXPECT_EQ(p.go("mailto:visitor@example.com"), Answer::Desktop);
  EXPECT_EQ(p.go("MAILTO:visitor@example.com", Cause::Link, true), Answer::Desktop);
  EXPECT_EQ(p.go("tel:+8610123456"), Answer::Desktop);
}

TEST(NavigationPolicy, OtherSchemesAreRefused) {
  Policy p;
  for (const char* address : {"file:///etc/passwd", "data:text/html,<b>x</b>", "about:blank",
                              "javascript:alert(1)", "myapp://open", "ftp://files.test/x", ""}) {
    EXPECT_EQ(p.go(address), Answer::Refuse) << address;
    EXPECT_EQ(p.go(address, Cause::Link, true), Answer::Refuse) << address;
  }
}

// A sign-in through the buyer's identity provider: forms and server
// redirects stay; a click there to anywhere else does not.
TEST(NavigationPolicy, FormsRedirectsAndListedHostsStay) {
  Policy p;
  EXPECT_EQ(p.go("https://idp.test/login", Cause::Form), Answer::Load);
  EXPECT_EQ(p.go("https://idp.test/authorize", Cause::Redirect), Answer::Load);
  EXPECT_EQ(p.go("https://idp.test/help", Cause::Reload), Answer::Load);
  EXPECT_EQ(p.go("https://idp.test/help", Cause::BackForward), Answer::Load);
  EXPECT_EQ(p.go("https://idp.test/help", Cause::Link), Answer::Desktop);
  EXPECT_EQ(p.go("https://idp.test/help", Cause::Script), Answer::Desktop);
  p.set_in_view_hosts(from_utf8(" IdP.test , 例子.测试,,"));
  EXPECT_EQ(p.go("https://idp.test:444/help", Cause::Link), Answer::Load);
  EXPECT_EQ(p.go("https://xn--fsqu00a.xn--0zwm56d/", Cause::Script), Answer::Load);
  EXPECT_EQ(p.go("https://sub.idp.test/", Cause::Link), Answer::Desktop);
  // A listed host still opens new windows on the desktop.
  EXPECT_EQ(p.go("https://idp.test/help", Cause::Link, true), Answer::Desktop);
  EXPECT_TRUE(p.of_site("https://chat.test:8443/x"));
  EXPECT_FALSE(p.of_site("https://idp.test/"));
}

}  // namespace
}  // namespace quorvel::app
