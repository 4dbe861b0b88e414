// Workbook reader and writer.
