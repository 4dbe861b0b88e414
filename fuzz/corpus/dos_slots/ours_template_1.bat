@echo off
REM Name: BatchRun1
REM Function:
REM WorkingDirectory: /home/user/Documents/Demo
