/*
 * Wraps host timers and widgets in runtime objects of two classes, each built once on first use.
 * The accessors find the wrapper by dynamic_cast and hand back the host object. Widget wrappers
 * share an alive flag with the widget's destroy handler, so a destroyed widget reads as empty.
 */
#include "update/handles.h"

#include "rt/object.h"

namespace update {

namespace {

struct TimerObject : rt::Object {
    using rt::Object::Object;
    std::shared_ptr<kit::Timer> timer;
};

struct WidgetObject : rt::Object {
    using rt::Object::Object;
    kit::Widget widget;
    std::optional<kit::ProgressBar> bar;
    // Shared with the widget's destroy handler, which may outlive this object or be outlived.
    std::shared_ptr<bool> alive = std::make_shared<bool>(false);
};

template <class T>
rt::ClassRef hostClass(const char* name) {
    auto c = std::make_shared<rt::Class>(name);
    c->setFactory([](const rt::ClassRef& k) -> rt::ObjectRef { return std::make_shared<T>(k); });
    return c;
}

template <class T>
T* wrapped(const rt::Value& v) {
    // A non-object value, or an object of another class, gives null, so callers may pass any
    // value.
    return v.isObject() ? dynamic_cast<T*>(v.object().get()) : nullptr;
}

}  // namespace

rt::Value timerValue(std::shared_ptr<kit::Timer> timer) {
    static rt::ClassRef cls = hostClass<TimerObject>("SplashTimer");
    rt::ObjectRef obj = cls->instantiate();
    static_cast<TimerObject*>(obj.get())->timer = std::move(timer);
    return obj;
}

kit::Timer* timerOf(const rt::Value& v) {
    TimerObject* t = wrapped<TimerObject>(v);
    return t ? t->timer.get() : nullptr;
}

namespace {
WidgetObject* newWidgetObject(const kit::Widget& widget, rt::ObjectRef& obj) {
    static rt::ClassRef cls = hostClass<WidgetObject>("SplashWidget");
    obj = cls->instantiate();
    auto* w = static_cast<WidgetObject*>(obj.get());
    // An empty handle leaves alive false, so widgetOf and progressBarOf then give nothing for this
    // value.
    if (widget) {
        w->widget = widget;
        *w->alive = true;
        // The handler captures the shared flag rather than the wrapper, so it stays valid
        // whichever of the two is destroyed first.
        w->widget.onDestroy([alive = w->alive] { *alive = false; });
    }
    return w;
}
}  // namespace

rt::Value widgetValue(const kit::Widget& widget) {
    rt::ObjectRef obj;
    newWidgetObject(widget, obj);
    return obj;
}

rt::Value progressBarValue(const kit::ProgressBar& bar) {
    rt::ObjectRef obj;
    // The bar is also stored as the plain widget, so widgetOf works on a progress-bar value too,
    // and both accessors share one alive flag.
    newWidgetObject(bar, obj)->bar = bar;
    return obj;
}

std::optional<kit::ProgressBar> progressBarOf(const rt::Value& v) {
    WidgetObject* w = wrapped<WidgetObject>(v);
    if (!w || !*w->alive) return std::nullopt;
    return w->bar;
}

kit::Widget widgetOf(const rt::Value& v) {
    WidgetObject* w = wrapped<WidgetObject>(v);
    return w && *w->alive ? w->widget : kit::Widget();
}

}  // namespace update
