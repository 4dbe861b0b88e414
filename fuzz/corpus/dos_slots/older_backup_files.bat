@echo off
REM Name: BackupFiles
REM Function:
REM WorkingDirectory:
