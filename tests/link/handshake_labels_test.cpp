// The step texts on the two status labels, and labels whose window has closed.
#include <gtk/gtk.h>

#include "kit/widgets.h"
#include "link/station_script.h"
#include "link/status_label.h"
#include "support/gui_fixture.h"

namespace {

// Every text a label is given, in order.
void recordTexts(const kit::Label& label, std::vector<std::string>& texts) {
    g_signal_connect(label.gtk(), "notify::label",
                     G_CALLBACK(+[](GObject* obj, GParamSpec*, gpointer data) {
                         static_cast<std::vector<std::string>*>(data)->push_back(
                             gtk_label_get_text(GTK_LABEL(obj)));
                     }),
                     &texts);
}

class HandshakeLabelsTest : public HandshakeTest {
protected:
    void SetUp() override {
        HandshakeTest::SetUp();
        ASSERT_TRUE(support::startGui()) << "a display is required";
    }
};

TEST_F(HandshakeLabelsTest, StepTextsAndThePortLine) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    kit::Label lower, upper;
    gtk_container_add(GTK_CONTAINER(box), lower.gtk());
    gtk_container_add(GTK_CONTAINER(box), upper.gtk());
    std::vector<std::string> steps, ports;
    recordTexts(lower, steps);
    recordTexts(upper, ports);
    rt::Value stepLabel = net::labelValue(lower);
    rt::Value portLabel = net::labelValue(upper);

    test::FakeServer server;
    stationtest::Script script;
    script.attach(server);
    const std::string port = std::to_string(server.port());
    pointAt(server, "  " + port);  // the line keeps the width of the configured text
    net::inetConnection(stepLabel, portLabel);

    EXPECT_EQ(steps, (std::vector<std::string>{
                         "Obteniendo puerto", "Identificandose 1/3", "Identificandose 2/3",
                         "Identificandose 1/3", "Identificandose 2/3", "Identificandose 3/3",
                         "Obteniendo fecha y hora del servidor",
                         "Obteniendo parametros de la estación"}));
    ASSERT_FALSE(ports.empty());
    for (const std::string& p : ports) EXPECT_EQ(p, "Conectando con el puerto   " + port);
    EXPECT_TRUE(settings->at("lbl").same(stepLabel));
    EXPECT_TRUE(settings->at("lbl1").same(portLabel));
    EXPECT_TRUE(socket()->slot(net::SS_OLBL).same(stepLabel));

    // The start-up window closes; a later run writes nothing to its labels and still works.
    gtk_widget_destroy(window);
    EXPECT_FALSE(net::labelAlive(stepLabel));
    EXPECT_FALSE(net::setLabelText(portLabel, "x"));
    net::inetConnection(settings->at("lbl"), settings->at("lbl1"));
    EXPECT_EQ(steps.size(), 8u);
    EXPECT_EQ(server.connections(), 2);
    EXPECT_TRUE(boxes.empty());

    // Values that are no wrapped label show nothing.
    EXPECT_FALSE(net::setLabelText(rt::Value("text"), "x"));
    EXPECT_FALSE(net::setLabelText(rt::Value(), "x"));
}

}  // namespace
