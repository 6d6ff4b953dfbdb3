#include "platform/bundle/AppIdentity.h"
#include "platform/bundle/Bundle.h"

#include <gtest/gtest.h>

// The information file is a compiled-in resource of a static library: this fails when the
// resource is not linked into the program.
TEST(Bundle, InformationMatchesTheConfiguredChannel)
{
    EXPECT_EQ(kivano::Bundle::identifier(), KIVANO_BUNDLE_ID);
    EXPECT_EQ(kivano::Bundle::name(), KIVANO_PRODUCT_NAME);
    EXPECT_EQ(kivano::Bundle::urlScheme(), KIVANO_URL_SCHEME);
    EXPECT_EQ(kivano::Bundle::shortVersion(), KIVANO_VERSION);
    EXPECT_EQ(kivano::AppIdentity::productName(), KIVANO_PRODUCT_NAME);
}
