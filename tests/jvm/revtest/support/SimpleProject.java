// SPDX-License-Identifier: Apache-2.0
package revtest.support;

/** A Java project object with every getter and setter the bridge calls, and nothing else. */
public final class SimpleProject {
    public String user;
    public String projectName;
    public String localPath;
    public String auxProjPath;

    public SimpleProject(String user, String projectName, String localPath, String auxProjPath) {
        this.user = user;
        this.projectName = projectName;
        this.localPath = localPath;
        this.auxProjPath = auxProjPath;
    }

    public String getUser() { return user; }
    public String getProjectName() { return projectName; }
    public String getLocalPath() { return localPath; }
    public String reGetLocalPath() { return localPath; }
    public String getAuxProjPath() { return auxProjPath; }
    public void setUser(String value) { user = value; }
    public void setProjectName(String value) { projectName = value; }
    public void setLocalPath(String value) { localPath = value; }
    public void setAuxProjPath(String value) { auxProjPath = value; }
}
