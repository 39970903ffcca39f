#include "sample_pdf.h"

#include "hostile_pdfs.h"

namespace vellutara::test {

QByteArray pdfWithoutPages() {
    return hostile_pdf::ofObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

QByteArray pdfWithPassword() {
    // The standard handler's keys, of no password that opens them: the empty one fails too.
    const QByteArray key = '<' + QByteArray(64, '7') + '>';
    return hostile_pdf::ofObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
         "<< /Filter /Standard /V 1 /R 2 /O " + key + " /U " + key + " /P -4 >>"},
        "/Encrypt 4 0 R /ID [<" + QByteArray(32, '1') + "> <" + QByteArray(32, '1') + ">] ");
}

}  // namespace vellutara::test
