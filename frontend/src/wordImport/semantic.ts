// Word to rich text by the document's structure: mammoth maps Word styles to HTML elements,
// then the result keeps only plain document tags.
import mammoth from 'mammoth'
import { cleanImportedHtml, sanitizeImported } from './cleanImportedHtml'
import { newImageStats, PictureStore } from './images'
import { readDocx, type ImportResult, mammothInput, mammothWarnings, textLengthOfHtml, WORD_STYLE_MAP } from './importCommon'

export async function convertDocxSemantic(path: string): Promise<ImportResult> {
  const bytes = await readDocx(path)
  const pictures = new PictureStore(path, newImageStats())
  const result = await mammoth.convertToHtml(mammothInput(bytes), {
    styleMap: WORD_STYLE_MAP,
    convertImage: mammoth.images.imgElement(pictures.hook),
  })
  return {
    output: sanitizeImported(await pictures.resolve(cleanImportedHtml(result.value))),
    textLength: textLengthOfHtml(result.value),
    images: pictures.stats,
    warnings: mammothWarnings(result.messages),
  }
}
