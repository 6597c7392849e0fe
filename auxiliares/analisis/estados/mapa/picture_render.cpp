/*
 * Draws an SVG document with librsvg onto a cairo surface and returns the encoded file as a string
 * of bytes. The PNG and PDF paths share the parsing, the size check and the drawing, and differ in
 * the surface, its scale and the moment the bytes appear. Small deleters tie each library object
 * to a scope, and failures of either library leave as a render_error.
 */
#include "picture_render.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <memory>

namespace estados::mapa {
namespace {

struct handle_release {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct surface_release {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct context_release {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using surface_ptr = std::unique_ptr<cairo_surface_t, surface_release>;
using context_ptr = std::unique_ptr<cairo_t, context_release>;

[[noreturn]] void throw_rendering(GError* error)
{
    // The text is copied before g_error_free releases the error that owns it.
    const std::string message = error != nullptr ? error->message : "librsvg gave no reason";
    if (error != nullptr)
        g_error_free(error);
    throw render_error("the map could not be rendered: " + message);
}

// Cairo's drawing calls return no error; the surface or context keeps the first one as its status,
// so one check after several calls is enough.
void check(cairo_status_t status)
{
    if (status != CAIRO_STATUS_SUCCESS)
        throw render_error(std::string("the map could not be rendered: ") + cairo_status_to_string(status));
}

cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// CSS pixels to PDF points: 96 to the inch against 72.
constexpr double points_per_pixel = 72.0 / 96.0;

}  // namespace

std::string rendered_picture(std::string_view svg, picture_kind kind)
{
    GError* error = nullptr;
    const std::unique_ptr<RsvgHandle, handle_release> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
    if (handle == nullptr)
        throw_rendering(error);
    double width = 0, height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || width <= 0 || height <= 0)
        throw render_error("the map could not be rendered: it has no size in pixels");

    // Declared before the surface, which holds its address for append_to, so that it outlives the
    // surface.
    std::string bytes;
    const RsvgRectangle viewport{0, 0, width, height};
    // An image has whole pixels, so a width of 100.2 gives 101 columns, while a PDF page keeps
    // fractions of a point.
    const surface_ptr surface(
        kind == picture_kind::png
            ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                         static_cast<int>(std::ceil(height)))
            : cairo_pdf_surface_create_for_stream(append_to, &bytes, width * points_per_pixel,
                                                  height * points_per_pixel));
    check(cairo_surface_status(surface.get()));
    {
        // The context lives in its own block, so its reference to the surface is gone before the
        // output is finished.
        const context_ptr context(cairo_create(surface.get()));
        // The viewport is in pixels but the page in points: at a width of 960 the page is 720
        // points wide, and the scale of 0.75 makes the drawing fill it.
        if (kind == picture_kind::pdf)
            cairo_scale(context.get(), points_per_pixel, points_per_pixel);
        if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &error))
            throw_rendering(error);
        check(cairo_status(context.get()));
    }
    if (kind == picture_kind::png)
        check(cairo_surface_write_to_png_stream(surface.get(), append_to, &bytes));
    cairo_surface_finish(surface.get());  // a PDF is written out whole only here
    check(cairo_surface_status(surface.get()));
    return bytes;
}

}  // namespace estados::mapa
