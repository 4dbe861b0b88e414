@echo off
REM File: Example.bat
REM Name: DailyBackup
REM Function: Back up two important files
REM WorkingDirectory: D:\MyProject
REM Edit the drive, directory, filenames, and backup location as needed.
REM The destination directory must already exist.
REM Remove this example information after creating your own BAT file.
D:
CD \MyProject
COPY ImportantFile1.docx \Backup\*.*
COPY ImportantFile2.xlsx \Backup\*.*
