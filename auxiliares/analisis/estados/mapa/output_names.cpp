/*
 * Maps the ending of an output's name to a form by a table lookup that ignores case. It looks at
 * the name alone and never at the file system.
 */
#include "output_names.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace estados::mapa {

output_form form_named_by(std::string_view path)
{
    static constexpr struct {
        std::string_view ending;
        output_form form;
    } endings[] = {
        {".svg", output_form::svg},
        {".png", output_form::png},
        {".pdf", output_form::pdf},
        {".sal", output_form::table},
        {".npy", output_form::npy},
        {".csv", output_form::csv},
        {".jpg", output_form::other_picture},
        {".jpeg", output_form::other_picture},
        {".gif", output_form::other_picture},
        {".webp", output_form::other_picture},
        {".bmp", output_form::other_picture},
        {".tif", output_form::other_picture},
        {".tiff", output_form::other_picture},
        {".eps", output_form::other_picture},
        {".ps", output_form::other_picture},
    };
    // Five characters suffice because the longest endings, such as ".jpeg", have five; a longer
    // one needs this number raised. "maps/Run.SVG" is cut to "n.SVG" and matches as "n.svg".
    std::string lower(path.substr(path.size() > 5 ? path.size() - 5 : 0));
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A path that is nothing but an ending, such as ".svg", stays unnamed.
    for (const auto& [ending, form] : endings)
        if (lower.ends_with(ending) && path.size() > ending.size())
            return form;
    return output_form::unnamed;
}

}  // namespace estados::mapa
