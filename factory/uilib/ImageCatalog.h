#pragma once
// Image paths of the form "<catalog>/<group>/<name>", for example
// "dirbtn_type1.xml/Iconbox/question". The catalog is an XML file beside the
// layout files:
//
//   <Images>
//     <Group name="Iconbox">
//       <Image name="question" file="..\Icons\question.ico"/>
//     </Group>
//   </Images>
//
// Group and image names compare exactly (case matters: "info" and "Info" are
// two images). An image file is resolved against the catalog's folder.
#include <string>

namespace BrisaFactory {

bool ResolveImagePath(const std::wstring& layoutDirectory, const std::wstring& imagePath, std::wstring* file,
                      std::wstring* error);

}  // namespace BrisaFactory
